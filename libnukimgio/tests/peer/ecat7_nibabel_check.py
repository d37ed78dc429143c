# SPDX-License-Identifier: LGPL-2.1-or-later
"""Reads the ECAT 7 files of ecat7_peer_write with nibabel, an independent ECAT 7 reader, and
compares what it finds with the .expect file beside each: main header fields, frame count,
shape and every scaled pixel. nibabel gives a volume as (x, y, z, frame) with y and z
reversed against the order of the file, and multiplies by ecat_calibration_factor (1 here).
Usage: python3 ecat7_nibabel_check.py <file.v>...; exit status 0 when all agree."""
import sys

import nibabel
import numpy as np


def parse(path):
    head, frames = {}, []
    lines = open(path, encoding="ascii").read().splitlines()
    i = 0
    while i < len(lines):
        key, _, rest = lines[i].partition(" ")
        if key == "frame":
            fr, z, y, x, scale = rest.split()
            z, y, x = int(z), int(y), int(x)
            pairs = [l.split() for l in lines[i + 1:i + 1 + z * y * x]]
            back = np.array([float(p[0]) for p in pairs]).reshape(z, y, x)
            written = np.array([float(p[1]) for p in pairs]).reshape(z, y, x)
            frames.append((int(fr), back, written, float(scale)))
            i += 1 + z * y * x
        else:
            head[key] = rest
            i += 1
    return head, frames


def as_nibabel(volume):
    """(z, y, x) as the file holds it to nibabel's (x, y, z), y and z reversed."""
    return volume.transpose(2, 1, 0)[:, ::-1, ::-1]


def check(path):
    head, frames = parse(path + ".expect")
    img = nibabel.ecat.load(path)
    hdr = img.header
    bad = []

    def same(what, got, want):
        if got != want:
            bad.append(f"{what}: nibabel {got!r}, written {want!r}")

    for key in ("num_frames", "num_planes", "file_type", "sw_version", "scan_start_time"):
        same(key, int(hdr[key]), int(head[key]))
    for key in ("isotope_halflife", "plane_separation"):
        same(key, float(np.float32(hdr[key])), float(np.float32(float(head[key]))))
    for key in ("patient_name", "facility_name"):
        same(key, bytes(hdr[key]).rstrip(b"\0").decode("ascii"), head[key])
    same("ecat_calibration_factor", float(hdr["ecat_calibration_factor"]), 1.0)
    same("matrices in the directory", len(frames), int(head["matrices"]))
    data = img.get_fdata()
    same("frames", data.shape[3] if data.ndim == 4 else 1, len(frames))
    z, y, x = frames[0][1].shape
    same("shape of a frame", tuple(data.shape[:3]), (x, y, z))
    if not bad:
        # nibabel lists the frames in directory order, as the library does.
        for n, (fr, back, written, scale) in enumerate(frames):
            got = data[..., n] if data.ndim == 4 else data
            diff = np.abs(got - as_nibabel(back)).max()
            if diff > 1e-6 * max(1.0, np.abs(back).max()):
                bad.append(f"frame {fr}: nibabel differs from this library's reading by {diff}")
            err = np.abs(got - as_nibabel(written)).max()
            if err > 0.5 * scale + 1e-6 * np.abs(written).max():
                bad.append(f"frame {fr}: nibabel differs from the written values by {err}")
    for b in bad:
        print(f"{path}: {b}")
    if not bad:
        print(f"{path}: nibabel {nibabel.__version__} reads {len(frames)} frames of shape "
              f"{tuple(data.shape[:3])} as written")
    return not bad


if __name__ == "__main__":
    ok = all([check(p) for p in sys.argv[1:]])
    sys.exit(0 if ok and len(sys.argv) > 1 else 1)
