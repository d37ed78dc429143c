#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Checks the geometry of NIfTI files nuk wrote from ECAT 7 files against nibabel's reading
of those ECAT 7 files.

nibabel_geometry.py NIFTI ECAT7 OX OY OZ [NIFTI ECAT7 OX OY OZ ...]

OX OY OZ are the x/y/z_offset values stored in the ECAT 7 subheaders (centimetres). nibabel
adds them to its world coordinates unconverted, nuk as 10 x that many millimetres, so nuk's
world position minus 9 x the offset must be nibabel's. For every pair: the world position of
the corner and centre voxels of the NIfTI file is that of the nibabel voxel that holds the same
(unique) value, and every NIfTI voxel holds the value of the nibabel voxel at its world
position. Exit status 0 when everything matches, 1 otherwise.
"""
import sys

import nibabel as nib
import numpy as np


def check(nifti, ecat, offset_cm):
    out = nib.load(nifti)
    src = nib.ecat.load(ecat)
    ours = np.asarray(out.get_fdata(), dtype=np.float64)
    theirs = np.asarray(src.get_fdata(), dtype=np.float64)
    if ours.ndim == 3:
        ours = ours[..., np.newaxis]
    if theirs.ndim == 3:
        theirs = theirs[..., np.newaxis]
    if ours.shape[3] != theirs.shape[3]:
        return "%d frames, nibabel %d" % (ours.shape[3], theirs.shape[3])
    shift = 9.0 * np.asarray(offset_cm, dtype=np.float64)
    nx, ny, nz = ours.shape[:3]
    # Corners and centre, found in nibabel's reading by their value.
    picks = [(i, j, k) for i in (0, nx - 1) for j in (0, ny - 1) for k in (0, nz - 1)]
    picks.append((nx // 2, ny // 2, nz // 2))
    for v in picks:
        where = np.argwhere(theirs[..., 0] == ours[v + (0,)])
        if len(where) != 1:
            return "value %r of voxel %s not found once in nibabel's reading" % (ours[v + (0,)], v)
        world_ours = out.affine @ np.array(v + (1,), dtype=np.float64)
        world_theirs = src.affine @ np.append(where[0], 1.0)
        if not np.allclose(world_ours[:3] - shift, world_theirs[:3], atol=1e-4):
            return "voxel %s at %s, nibabel's voxel of its value at %s (offset shift %s)" % (
                v, world_ours[:3], world_theirs[:3], shift)
    # Every voxel: the nibabel voxel at the same world position holds the same value.
    m = np.linalg.inv(src.affine) @ out.affine
    idx = np.indices((nx, ny, nz)).reshape(3, -1).astype(np.float64)
    world_shift = np.linalg.inv(src.affine)[:3, :3] @ shift.reshape(3, 1)
    pos = m[:3, :3] @ idx + m[:3, 3:] - world_shift
    at = np.rint(pos).astype(int)
    if not np.allclose(pos, at, atol=1e-3):
        return "voxels fall between nibabel's voxels"
    if at.min() < 0 or any(at[a].max() >= theirs.shape[a] for a in range(3)):
        return "voxels fall outside nibabel's volume"
    a = theirs[at[0], at[1], at[2], :]
    b = ours.reshape(-1, ours.shape[3])
    if not np.array_equal(a, b):
        return "voxel values differ from nibabel's at equal world positions"
    return ""


def main(argv):
    args = argv[1:]
    if not args or len(args) % 5 != 0:
        print("usage: nibabel_geometry.py NIFTI ECAT7 OX OY OZ [...]")
        return 1
    bad = 0
    for n in range(0, len(args), 5):
        why = check(args[n], args[n + 1], [float(v) for v in args[n + 2:n + 5]])
        if why:
            print("nibabel_geometry: %s: %s" % (args[n], why))
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv))
