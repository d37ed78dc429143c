#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Checks a NIfTI file that nuk wrote with nibabel, an independent reader.

nibabel_check.py NIFTI RAW X Y Z T SX SY SZ TOLERANCE [ECAT7]

RAW holds the expected voxel values as little-endian float32 in NIfTI order (x fastest, then
y, z, frame); the shape must be (X, Y, Z, T) (T 1: a 3D image), the voxel sizes SX SY SZ mm,
the affine the documented one, and every voxel within TOLERANCE of RAW. With ECAT7, nibabel
also reads that ECAT 7 source, and every NIfTI voxel must hold the value nibabel reads at the
same world position (its axes may come in another order and direction). Exit status 0 when everything matches, 1 otherwise.
"""
import sys

import nibabel as nib
import numpy as np


def fail(msg):
    print("nibabel_check: " + msg)
    sys.exit(1)


def main(argv):
    if len(argv) not in (11, 12):
        fail("usage: NIFTI RAW X Y Z T SX SY SZ TOLERANCE [ECAT7]")
    nifti, raw = argv[1], argv[2]
    shape = tuple(int(v) for v in argv[3:7])
    zooms = [float(v) for v in argv[7:10]]
    tol = float(argv[10])
    img = nib.load(nifti)
    want_shape = shape if shape[3] > 1 else shape[:3]
    if img.shape != want_shape:
        fail("shape %s, expected %s" % (img.shape, want_shape))
    if not np.allclose(img.header.get_zooms()[:3], zooms, rtol=0, atol=1e-5):
        fail("voxel sizes %s, expected %s" % (img.header.get_zooms()[:3], zooms))
    nx, ny, nz = shape[:3]
    sx, sy, sz = zooms
    affine = np.array([[sx, 0, 0, -sx * (nx - 1) / 2], [0, -sy, 0, sy * (ny - 1) / 2],
                       [0, 0, -sz, sz * (nz - 1) / 2], [0, 0, 0, 1]])
    if not np.allclose(img.affine, affine, atol=1e-4):
        fail("affine\n%s\nexpected\n%s" % (img.affine, affine))
    if not np.allclose(img.get_qform(), affine, atol=1e-4):
        fail("qform\n%s\nexpected\n%s" % (img.get_qform(), affine))
    data = np.asarray(img.get_fdata(), dtype=np.float64).reshape(shape, order="F")
    expect = np.fromfile(raw, dtype="<f4").astype(np.float64)
    if expect.size != data.size:
        fail("%d expected values for %d voxels" % (expect.size, data.size))
    expect = expect.reshape(shape, order="F")
    worst = float(np.max(np.abs(data - expect)))
    if worst > tol:
        idx = np.unravel_index(np.argmax(np.abs(data - expect)), shape)
        fail("voxel %s is %r, expected %r (tolerance %g)" % (idx, data[idx], expect[idx], tol))
    if len(argv) == 12:
        # nibabel's own reading of the ECAT 7 source: every NIfTI voxel must hold the value
        # nibabel gives the voxel at the same world position.
        ecat = nib.ecat.load(argv[11])
        src = np.asarray(ecat.get_fdata(), dtype=np.float64)
        if src.ndim == 3:
            src = src[..., np.newaxis]
        m = np.linalg.inv(ecat.affine) @ img.affine
        rot = np.rint(m[:3, :3])
        if not np.allclose(m[:3, :3], rot, atol=1e-4) or \
                sorted(np.abs(rot).sum(axis=0)) != [1, 1, 1] or \
                sorted(np.abs(rot).sum(axis=1)) != [1, 1, 1]:
            fail("the NIfTI axes are not nibabel's ECAT axes in some order:\n%s" % m)
        idx = np.indices(shape[:3]).reshape(3, -1, order="F").astype(np.float64)
        pos = m[:3, :3] @ idx + m[:3, 3:]
        at = np.rint(pos).astype(int)
        if not np.allclose(pos, at, atol=1e-3):
            fail("NIfTI voxels fall between nibabel's ECAT voxels:\n%s" % m)
        if at.min() < 0 or any(at[a].max() >= src.shape[a] for a in range(3)):
            fail("NIfTI voxels fall outside nibabel's ECAT volume:\n%s" % m)
        if src.shape[3] != shape[3]:
            fail("%d frames in nibabel's reading, %d in the NIfTI" % (src.shape[3], shape[3]))
        theirs = src[at[0], at[1], at[2], :]
        ours = data.reshape(-1, shape[3], order="F")
        scale = max(1.0, float(np.max(np.abs(theirs))))
        worst = float(np.max(np.abs(theirs - ours)))
        if worst > max(tol, 1e-6 * scale):
            fail("NIfTI voxels differ from nibabel's reading of %s by up to %g" % (argv[11], worst))
        print("nibabel_check: equal to nibabel's ECAT reading; NIfTI axes in its index space:\n%s"
              % rot)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
