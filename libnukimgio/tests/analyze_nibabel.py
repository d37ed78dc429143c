# SPDX-License-Identifier: LGPL-2.1-or-later
"""Peer check of Analyze 7.5 pairs with nibabel, an independent reader and writer.

  analyze_nibabel.py write DIR
      writes DIR/<type>_<le|be>.hdr/.img with nibabel's AnalyzeImage for each data type and
      byte order, and DIR/spm_scaled.hdr (SPM99 Analyze, int16 with a scale factor); beside
      each NAME.hdr, NAME.expect (shape and affine as nibabel gives them) and NAME.f8 (the
      voxels as nibabel reads them, float64 little-endian, C order of nibabel's array).
  analyze_nibabel.py check PAIR.hdr DUMP nx ny nz nt sx sy sz
      reads the pair with nibabel (AnalyzeImage, and nibabel.load, which takes the SPM
      variant) and compares every voxel with DUMP, the record that was written (float32
      little-endian, plane, row, column, frame order), at equal world positions: record voxel
      (x, y, z) lies at (sx*(x-(nx-1)/2), -sy*(y-(ny-1)/2), -sz*(z-(nz-1)/2)) mm, the geometry
      nuk gives its NIfTI outputs. The voxel sizes must agree too.
exit 0 agreement, 1 a difference, 2 nibabel missing, 3 bad arguments
"""
import os
import sys

try:
    import numpy as np
    import nibabel
except ImportError:
    sys.exit(2)

SHAPE = (5, 4, 3, 2)
ZOOMS = (2.0, 2.5, 3.0, 1.0)
TYPES = ("uint8", "int16", "int32", "float32", "float64")


def values(dtype):
    i, j, k, t = np.indices(SHAPE)
    v = i + 5 * j + 20 * k + 60 * t + 1
    return (v * 0.5 + 0.25 if dtype.startswith("float") else v).astype(dtype)


def save(img, name):
    img.to_filename(name + ".hdr")
    back = nibabel.AnalyzeImage.from_filename(name + ".hdr")
    data = np.asarray(back.get_fdata(), dtype="<f8")
    with open(name + ".expect", "w", encoding="ascii") as f:
        f.write("shape %s\n" % " ".join(str(n) for n in data.shape))
        f.write("affine %s\n" % " ".join(repr(float(a)) for a in back.affine.ravel()))
    data.tofile(name + ".f8")


def write(folder):
    for dtype in TYPES:
        for order, tag in (("<", "le"), (">", "be")):
            hdr = nibabel.AnalyzeHeader(endianness=order)
            hdr.set_data_dtype(dtype)
            hdr.set_data_shape(SHAPE)
            hdr.set_zooms(ZOOMS)
            save(nibabel.AnalyzeImage(values(dtype), None, header=hdr),
                 os.path.join(folder, "%s_%s" % (dtype, tag)))
    # SPM99 Analyze stores floats as int16 with a scale factor in funused1.
    hdr = nibabel.Spm99AnalyzeHeader()
    hdr.set_data_dtype("int16")
    data = values("float32") * np.float32(3.7)
    img = nibabel.Spm99AnalyzeImage(data, None, header=hdr)
    img.header.set_zooms(ZOOMS)
    img.to_filename(os.path.join(folder, "spm_scaled.hdr"))
    back = nibabel.Spm99AnalyzeImage.from_filename(os.path.join(folder, "spm_scaled.hdr"))
    name = os.path.join(folder, "spm_scaled")
    with open(name + ".expect", "w", encoding="ascii") as f:
        f.write("shape %s\n" % " ".join(str(n) for n in back.shape))
        f.write("affine %s\n" % " ".join(repr(float(a)) for a in back.affine.ravel()))
    np.asarray(back.get_fdata(), dtype="<f8").tofile(name + ".f8")
    return 0


def check(pair, dump, nx, ny, nz, nt, affine):
    ours = np.fromfile(dump, dtype="<f4").reshape(nz, ny, nx, nt)
    affine = np.asarray(affine).reshape(4, 4)
    sx, sy, sz = np.abs(affine[:3, :3]).sum(axis=0)
    bad = []
    for reader in (nibabel.AnalyzeImage.from_filename, nibabel.load):
        img = reader(pair)
        data = np.asarray(img.get_fdata())
        if data.ndim == 3:
            data = data[..., np.newaxis]
        zooms = sorted(abs(z) for z in img.header.get_zooms()[:3])
        if data.size != ours.size or data.shape[3] != nt:
            bad.append("%s: shape %s, written %s" % (type(img).__name__, data.shape, ours.shape))
            continue
        if not np.allclose(zooms, sorted((sx, sy, sz)), rtol=1e-6):
            bad.append("%s: voxel sizes %s, written %s" % (type(img).__name__, zooms, (sx, sy, sz)))
        inv = np.linalg.inv(img.affine)
        z, y, x = np.indices((nz, ny, nx))
        world = np.stack([x, y, z, np.ones(x.shape)], axis=-1) @ affine.T
        ijk = world @ inv.T
        idx = np.rint(ijk[..., :3]).astype(int)
        if np.abs(ijk[..., :3] - idx).max() > 1e-4:
            bad.append("%s: the voxel centres do not meet the written ones" % type(img).__name__)
            continue
        for a, n in enumerate(data.shape[:3]):
            if idx[..., a].min() < 0 or idx[..., a].max() >= n:
                bad.append("%s: written voxels fall outside the image" % type(img).__name__)
                break
        else:
            got = data[idx[..., 0], idx[..., 1], idx[..., 2], :]
            worst = np.abs(got - ours).max()
            if worst > 1e-6 * max(1.0, np.abs(ours).max()):
                bad.append("%s: voxels differ by up to %g" % (type(img).__name__, worst))
    for b in bad:
        print("%s: %s" % (pair, b))
    if not bad:
        print("%s: nibabel %s reads every voxel at its world position" % (pair, nibabel.__version__))
    return 1 if bad else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        return write(argv[2])
    if len(argv) == 24 and argv[1] == "check":
        n = [int(v) for v in argv[4:8]]
        return check(argv[2], argv[3], *n, [float(v) for v in argv[8:24]])
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv))
