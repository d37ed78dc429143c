# SPDX-License-Identifier: LGPL-2.1-or-later
"""Compares nibabel's reading of its own sample tinypet.v (a cut-down file of a real scanner)
with what imgRead found (tinypet_read). nibabel gives this volume as (x, y, z, frame) in the
order the file holds it, and always multiplies by the main header's ecat_calibration_factor,
which imgRead applies only to uncalibrated data (calibration_units 0).
Usage: python3 tinypet_nibabel_check.py <tinypet.v> <tinypet_read output>; exit status 0
when they agree, 77 when tinypet_read skipped (the file absent, CI unset)."""
import os
import sys

import nibabel.ecat
import numpy as np


def main(sample, ours):
    if not os.path.exists(ours):
        if os.environ.get("CI"):
            print("no output of tinypet_read: the check must run in CI", file=sys.stderr)
            return 1
        print("SKIPPED: no output of tinypet_read (the sample file is absent)")
        return 77
    lines = open(ours, encoding="ascii").read().splitlines()
    x, y, z, t, units, factor = lines[0].split()
    x, y, z, t = int(x), int(y), int(z), int(t)
    scale = 1.0 if int(units) == 0 else float(factor)
    mine = np.array([float(v) for v in lines[1:]]).reshape(z, y, x, t) * scale
    peer = nibabel.ecat.load(sample).get_fdata()
    if peer.shape != (x, y, z, t):
        print(f"shape: nibabel {peer.shape}, imgRead {(x, y, z, t)}", file=sys.stderr)
        return 1
    peer = peer.transpose(2, 1, 0, 3)
    if not np.allclose(mine, peer, rtol=1e-6, atol=0):
        worst = np.unravel_index(np.argmax(np.abs(mine - peer)), mine.shape)
        print(f"voxel (z, y, x, t) {worst}: imgRead {mine[worst]}, nibabel {peer[worst]}",
              file=sys.stderr)
        return 1
    print(f"tinypet.v: {x} x {y} x {z} x {t} voxels agree with nibabel")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
