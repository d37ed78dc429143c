# SPDX-License-Identifier: LGPL-2.1-or-later
"""PET image and curve files through the libnuk libraries.

    img = nuk.load("study.v")          # data (x, y, z, frame) float32, no copy
    img.data, img.affine, img.frame_start, img.frame_duration, img.units, img.header
    nuk.load("study.v", frames=[0, 5]) # frame positions from 0
    nuk.save("out.v", array, frame_start=..., frame_duration=..., voxel_size=(2, 2, 3.1))
    nuk.info("study.v")                # what `nuk info --json` says
    c = nuk.read_curves("tacs.idwc"); nuk.write_curves("tacs.nci", c)

Library failures raise NukError (code, message); bad arguments raise TypeError or
ValueError before any library call."""
from ._curves import Curves, read_curves, write_curves
from ._image import Image, load, load_frame, save
from ._info import info
from ._lib import NukError

__all__ = ["Curves", "Image", "NukError", "info", "load", "load_frame", "read_curves", "save",
           "write_curves"]
