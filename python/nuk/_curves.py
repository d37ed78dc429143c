# SPDX-License-Identifier: LGPL-2.1-or-later
"""Curve files (IDWC, NCI) through libnukcurveio's DFT record."""
import ctypes
import dataclasses
import os

import numpy as np

from . import _records as R
from ._image import _path
from ._lib import NukError, lib, text

_MISSING = -99000.0  # the curve files' mark of a missing time or value
_FORMATS = {"idwc": ("idwcRead", "idwcWrite"), "nci": ("roikbqRead", "roikbqWrite")}
# Extensions of the two formats; a name with none of them is given to the NCI reader, which
# checks its signature line, and else to the IDWC reader.
_EXTENSIONS = {".idwc": "idwc", ".idw": "idwc", ".nci": "nci", ".kbq": "nci"}


@dataclasses.dataclass
class Curves:
    """Time-activity curves: values[sample, curve]; times in time_unit ("s" or "min");
    missing values and times are NaN."""
    values: np.ndarray
    time_mid: np.ndarray
    time_start: np.ndarray
    time_end: np.ndarray
    names: list
    time_unit: str = "s"
    unit: str = ""
    study: str = ""
    weights: np.ndarray = None
    roi_size: np.ndarray = None


def _format(path, fmt):
    if fmt is not None:
        if fmt not in _FORMATS:
            raise ValueError(f"format must be one of {sorted(_FORMATS)}, not {fmt!r}")
        return fmt
    return _EXTENSIONS.get(os.path.splitext(os.fsdecode(path))[1].lower())


def _array(ptr, n):
    a = np.ctypeslib.as_array(ptr, (n,)).astype(np.float64)
    a[a == _MISSING] = np.nan
    return a


def _fail(rc, path):
    raise NukError(rc, f"{os.fsdecode(path)}: {text(lib.dfterrmsg.value)}")


def read_curves(path, format=None):
    """Reads an IDWC or NCI file (format "idwc" or "nci"; by default from the extension)."""
    p = _path(path)
    fmt = _format(p, format)
    dft = R.DFT()
    lib.dftInit(ctypes.byref(dft))
    try:
        tries = [fmt] if fmt else ["nci", "idwc"]
        for k, f in enumerate(tries):
            rc = getattr(lib, _FORMATS[f][0])(p, ctypes.byref(dft))
            # Only "not this format" passes the file on to the other reader.
            if rc == 0 or k + 1 == len(tries) or rc != 3:
                break
            lib.dftEmpty(ctypes.byref(dft))
        if rc != 0:
            _fail(rc, p)
        n, m = dft.frame_count, dft.curve_count
        values = np.empty((n, m), dtype=np.float64)
        names = []
        for c in range(m):
            cur = dft.curve[c]
            values[:, c] = _array(cur.value, n)
            names.append(" ".join(t for t in (text(cur.region_name), text(cur.side_name),
                                              text(cur.plane_name)) if t))
        return Curves(values=values, time_mid=_array(dft.time_mid, n),
                      time_start=_array(dft.time_start, n), time_end=_array(dft.time_end, n),
                      names=names, time_unit="s" if dft.time_unit == 1 else "min",
                      unit=text(dft.unit), study=text(dft.study_nr),
                      weights=_array(dft.weight, n) if dft.has_weights else None,
                      roi_size=np.array([dft.curve[c].roi_size for c in range(m)]))
    finally:
        lib.dftEmpty(ctypes.byref(dft))


def _name_parts(name):
    if not isinstance(name, str):
        raise TypeError("curve names must be str")
    parts = name.split()
    if len(parts) > 3 or any(len(x.encode()) > 6 for x in parts):
        raise ValueError(f"curve name {name!r}: at most three parts (region, side, plane) of "
                         "at most 6 bytes each")
    return parts + [""] * (3 - len(parts))


def write_curves(path, values, time_mid=None, names=None, *, time_unit="s", weights=None,
                 unit="", study="", roi_size=None, format=None):
    """Writes curves as IDWC or NCI (format "idwc" or "nci"; by default from the extension).
    values is (samples, curves) with time_mid the samples' mid times, or a Curves object;
    NaN is written as missing."""
    p = _path(path)
    if isinstance(values, Curves):
        c = values
        values, time_mid, names = c.values, c.time_mid, c.names
        time_unit, weights, unit, study, roi_size = (c.time_unit, c.weights, c.unit, c.study,
                                                     c.roi_size)
    fmt = _format(p, format)
    if fmt is None:
        raise ValueError(f"{os.fsdecode(p)}: give format='idwc' or 'nci' for this name")
    v = np.asarray(values)
    if v.dtype.kind not in "iuf":
        raise TypeError("values must be real numbers")
    if v.ndim == 1:
        v = v[:, np.newaxis]
    if v.ndim != 2 or 0 in v.shape:
        raise ValueError(f"values must be (samples, curves), not {v.shape}")
    n, m = v.shape
    if time_mid is None:
        raise TypeError("time_mid is needed")
    t = np.asarray(time_mid, dtype=np.float64).reshape(-1)
    if t.size != n:
        raise ValueError(f"time_mid has {t.size} times for {n} samples")
    if time_unit not in ("s", "min"):
        raise ValueError("time_unit must be 's' or 'min'")
    names = [str(k + 1) for k in range(m)] if names is None else list(names)
    if len(names) != m:
        raise ValueError(f"{len(names)} names for {m} curves")
    parts = [_name_parts(x) for x in names]
    w = None if weights is None else np.asarray(weights, dtype=np.float64).reshape(-1)
    if w is not None and w.size != n:
        raise ValueError(f"weights has {w.size} values for {n} samples")
    size = np.zeros(m) if roi_size is None else np.asarray(roi_size, np.float64).reshape(-1)
    if size.size != m:
        raise ValueError(f"roi_size has {size.size} values for {m} curves")
    if not isinstance(unit, str) or len(unit.encode()) > 15:
        raise ValueError("unit must be a text of at most 15 bytes")
    if not isinstance(study, str) or len(study.encode()) > 10:
        raise ValueError("study must be a text of at most 10 bytes")

    dft = R.DFT()
    lib.dftInit(ctypes.byref(dft))
    try:
        if lib.dftSetmem(ctypes.byref(dft), n, m) != 0:
            raise NukError(11, "out of memory")
        dft.frame_count, dft.curve_count = n, m
        dft.time_unit = 1 if time_unit == "s" else 0
        dft.time_type = 0
        dft.type_code = 1
        dft.unit = unit.encode()
        dft.study_nr = study.encode()
        missing = lambda a: np.where(np.isnan(a), _MISSING, a)
        np.ctypeslib.as_array(dft.time_mid, (n,))[:] = missing(t)
        np.ctypeslib.as_array(dft.weight, (n,))[:] = 1.0 if w is None else w
        dft.has_weights = int(w is not None)
        for c in range(m):
            cur = dft.curve[c]
            np.ctypeslib.as_array(cur.value, (n,))[:] = missing(v[:, c].astype(np.float64))
            region, side, plane = (x.encode() for x in parts[c])
            cur.region_name, cur.side_name, cur.plane_name = region, side, plane
            cur.full_name = b" ".join(x for x in (region, side, plane) if x)
            cur.roi_size = size[c]
        rc = getattr(lib, _FORMATS[fmt][1])(ctypes.byref(dft), p)
        if rc != 0:
            _fail(rc, p)
    finally:
        lib.dftEmpty(ctypes.byref(dft))
