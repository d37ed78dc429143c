# SPDX-License-Identifier: LGPL-2.1-or-later
"""Shared fixtures: studies written with the library's own writer (through nuk.save), and the
peers the tests compare with."""
import os
import struct

import numpy as np
import pytest

import nuk
from nuk._lib import lib


def need_nibabel():
    """nibabel, or a skip with the reason; in CI (CI set) its absence is a failure."""
    try:
        import nibabel
        import nibabel.ecat  # noqa: F401
    except ImportError:
        if os.environ.get("CI"):
            pytest.fail("python3-nibabel is needed in CI")
        pytest.skip("no nibabel (install python3-nibabel)")
    return nibabel


def geometry_or_skip():
    if lib.optional("imgGeometryAffine") is None or lib.optional("imgReadOffsets") is None:
        pytest.skip("this libnukimgio has no imgGeometryAffine()/imgReadOffsets() yet")


def pattern(shape, seed=1):
    """Values that differ voxel by voxel and frame by frame, positive and negative."""
    rng = np.random.default_rng(seed)
    return (rng.standard_normal(shape) * 100 + 20).astype(np.float32)


def quantum(values):
    """Half the 16-bit quantum of a frame the writers scale (largest magnitude to 32766)."""
    return np.abs(values).max() / 32766 / 2 * 1.0001


# Byte offsets in the ECAT 7 main header (block 1, big-endian).
ECAT7_MAIN = {"ecat_calibration_factor": (144, ">f"), "calibration_units": (148, ">h"),
              "patient_orientation": (330, ">h")}
ECAT7_TEXT = {"radiopharmaceutical": (78, 32), "patient_name": (182, 32),
              "patient_id": (166, 16)}


def patch_ecat7(path, **fields):
    """Changes main header fields of an ECAT 7 file in place."""
    with open(path, "r+b") as f:
        for name, value in fields.items():
            if name in ECAT7_MAIN:
                off, fmt = ECAT7_MAIN[name]
                f.seek(off)
                f.write(struct.pack(fmt, value))
            else:
                off, width = ECAT7_TEXT[name]
                f.seek(off)
                f.write(value.ljust(width, b"\0")[:width])


@pytest.fixture
def ecat7(tmp_path):
    """An ECAT 7 study of 7 x 6 x 5 voxels and 4 frames, and the values written."""
    values = pattern((7, 6, 5, 4))
    path = tmp_path / "study.v"
    nuk.save(path, values, frame_start=[0, 30, 60, 120], frame_duration=[30, 30, 60, 60],
             voxel_size=(2.0, 2.5, 3.0), units="kBq/mL", isotope=1224.0)
    return path, values


@pytest.fixture
def ecat63(tmp_path):
    values = pattern((6, 5, 4, 3), seed=2)
    path = tmp_path / "study.img"
    nuk.save(path, values, frame_start=[0, 60, 120], frame_duration=60,
             voxel_size=(2.0, 2.0, 3.375), units="kBq/mL", isotope=6588.0)
    return path, values
