#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Checks a NIfTI file that nuk wrote with nibabel, an independent reader.

nibabel_check.py NIFTI RAW X Y Z T SX SY SZ TOLERANCE [ECAT7]

RAW holds the expected voxel values as little-endian float32 in NIfTI order (x fastest, then
y, z, frame); the shape must be (X, Y, Z, T) (T 1: a 3D image), the voxel sizes SX SY SZ mm,
the affine the documented one, and every voxel within TOLERANCE of RAW. With ECAT7, nibabel
also reads that ECAT 7 source, and the NIfTI voxels must equal its reading up to the order
and direction of the three spatial axes. Exit status 0 when everything matches, 1 otherwise.
"""
import itertools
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
    affine = np.array([[-sx, 0, 0, sx * (nx - 1) / 2], [0, -sy, 0, sy * (ny - 1) / 2],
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
        ecat = nib.load(argv[11])
        src = np.asarray(ecat.get_fdata(), dtype=np.float64)
        if src.ndim == 3:
            src = src[..., np.newaxis]
        scale = max(1.0, float(np.max(np.abs(src))))
        for perm in itertools.permutations(range(3)):
            moved = np.transpose(src, perm + (3,))
            if moved.shape != data.shape:
                continue
            for flips in itertools.product((False, True), repeat=3):
                cand = moved
                for axis, flip in enumerate(flips):
                    if flip:
                        cand = np.flip(cand, axis)
                if np.allclose(cand, data, rtol=0, atol=max(tol, 1e-6 * scale)):
                    print("nibabel_check: ECAT 7 reading matches with axes %s, flips %s"
                          % (perm, flips))
                    return 0
        fail("the NIfTI voxels are not nibabel's reading of %s in any axis order" % argv[11])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
