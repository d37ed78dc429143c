# SPDX-License-Identifier: LGPL-2.1-or-later
"""Writes NIfTI-1 files with nibabel for the tests of nuk's NIfTI reader.

  niftiin_nibabel.py DIR

Each DIR/NAME.nii[.gz] comes with NAME.expect (shape, then the affine nibabel reads back,
row-major) and NAME.f8 (the voxels as nibabel reads them, float64 little-endian, C order of
nibabel's array). ras.nii.gz also gets a BIDS sidecar ras.json. rotated.nii has an affine
that no permutation of the axes gives, for the refusal.
exit 0 written, 2 nibabel missing
"""
import json
import os
import sys

try:
    import numpy as np
    import nibabel
except ImportError:
    sys.exit(2)


def values(shape, dtype, scale=1.0):
    idx = np.indices(shape)
    weights = (1, 5, 20, 60)
    v = sum(w * i for w, i in zip(weights, idx)) + 1
    return (v * scale).astype(dtype)


def centred(lin, shape):
    """An affine of the 3 x 3 part lin whose volume centre lies at the origin."""
    a = np.eye(4)
    a[:3, :3] = lin
    a[:3, 3] = -lin @ ((np.array(shape[:3]) - 1) / 2.0)
    return a


def save(img, folder, name):
    path = os.path.join(folder, name)
    nibabel.save(img, path)
    back = nibabel.load(path)
    stem = path[:-7] if path.endswith(".nii.gz") else path[:-4]
    data = np.asarray(back.get_fdata(), dtype="<f8")
    with open(stem + ".expect", "w", encoding="ascii") as f:
        f.write("shape %s\n" % " ".join(str(n) for n in data.shape))
        f.write("affine %s\n" % " ".join(repr(float(a)) for a in back.affine.ravel()))
    data.tofile(stem + ".f8")


def main(folder):
    # RAS+ axes, a translation, 4D float32 with a sidecar.
    shape = (5, 4, 3, 3)
    aff = np.diag([2.0, 2.5, 3.0, 1.0])
    aff[:3, 3] = (10.0, -20.0, 5.0)
    save(nibabel.Nifti1Image(values(shape, "float32", 0.5), aff), folder, "ras.nii.gz")
    side = {"FrameTimesStart": [0, 30, 90], "FrameDuration": [30, 60, 120], "Units": "kBq/mL",
            "TracerName": "Example tracer", "TracerRadionuclide": "F18",
            "ImageDecayCorrected": True, "DecayCorrectionFactor": [1.01, 1.02, 1.05]}
    with open(os.path.join(folder, "ras.json"), "w", encoding="ascii") as f:
        json.dump(side, f)
    # LPS-like flips, centred, int16 with the slope and intercept nibabel chooses.
    shape = (6, 4, 3)
    img = nibabel.Nifti1Image(values(shape, "float32", 0.37) + np.float32(3.0),
                              centred(np.diag([-2.0, -2.5, 3.0]), shape))
    img.set_data_dtype("int16")
    save(img, folder, "lps.nii")
    # Axes permuted and one reversed, uint8.
    shape = (4, 3, 2)
    lin = np.array([[0.0, 0.0, 3.0], [-2.0, 0.0, 0.0], [0.0, 2.5, 0.0]])
    save(nibabel.Nifti1Image(values(shape, "uint8"), centred(lin, shape)), folder, "perm.nii")
    # A qform only (sform code 0), float64, 4D, without sidecar.
    shape = (3, 4, 2, 2)
    aff = np.diag([-1.5, 2.0, -2.5, 1.0])
    aff[:3, 3] = (1.0, 2.0, 3.0)
    img = nibabel.Nifti1Image(values(shape, "float64", 0.25), None)
    img.set_qform(aff, code=1)
    img.set_sform(None, code=0)
    save(img, folder, "qonly.nii")
    # Rotated 30 degrees about z: refused.
    c, s = np.cos(np.pi / 6), np.sin(np.pi / 6)
    rot = np.array([[2 * c, -2 * s, 0.0], [2 * s, 2 * c, 0.0], [0.0, 0.0, 2.0]])
    save(nibabel.Nifti1Image(values((3, 3, 3), "float32"), centred(rot, (3, 3, 3))), folder,
         "rotated.nii")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]) if len(sys.argv) == 2 else 3)
