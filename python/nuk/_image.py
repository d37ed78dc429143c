# SPDX-License-Identifier: LGPL-2.1-or-later
"""Image files: load, load_frame and save over imgRead, imgReadFrame and imgWrite."""
import ctypes
import operator
import os
import weakref

import numpy as np

from . import _records as R
from ._lib import NukError, lib, text

_FLOAT = np.dtype(np.float32)
_live = 0  # IMG records holding voxel blocks; the tests watch it fall to 0


def live_records():
    """Number of IMG records whose blocks are not released yet."""
    return _live


def _release(img):
    global _live
    lib.imgEmpty(ctypes.byref(img))
    _live -= 1


class _Study:
    """Owns one IMG record. numpy arrays view its voxel block through __array_interface__
    with this object as their base, so imgEmpty runs once the Image and every array viewing
    the block are gone."""

    def __init__(self):
        global _live
        self.img = R.IMG()
        lib.imgInit(ctypes.byref(self.img))
        _live += 1
        weakref.finalize(self, _release, self.img)

    @property
    def __array_interface__(self):
        g = self.img
        t = _FLOAT.itemsize * g.dimT
        return {
            "version": 3,
            "typestr": _FLOAT.str,
            "shape": (g.dimX, g.dimY, g.dimZ, g.dimT),
            # The block is frames innermost: ((z*dimY + y)*dimX + x)*dimT + t.
            "strides": (t, t * g.dimX, t * g.dimX * g.dimY, _FLOAT.itemsize),
            "data": (ctypes.cast(g.pixel, ctypes.c_void_p).value, False),
        }

    def fail(self, rc, what):
        message = self.img.statusMessage.decode() if self.img.statusMessage else "failed"
        detail = lib.optional_text("imgfilemsg", 256)
        raise NukError(rc, f"{what}: {message}" + (f" ({detail})" if detail else ""))


def _path(path):
    if isinstance(path, bytes):
        return path
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"a file name must be str, bytes or os.PathLike, not {type(path).__name__}")
    path = os.fspath(path)
    if isinstance(path, str):
        if not path:
            raise ValueError("empty file name")
        return os.fsencode(path)
    return path


def _frame_positions(frames):
    if isinstance(frames, (str, bytes)):
        raise TypeError("frames must be integers")
    try:
        positions = [operator.index(f) for f in frames]
    except TypeError:
        raise TypeError("frames must be a sequence of integers (0-based frame positions)") \
            from None
    if not positions:
        raise ValueError("frames is empty")
    if any(isinstance(f, bool) for f in frames):
        raise TypeError("frames must be integers, not booleans")
    if min(positions) < 0:
        raise ValueError("frame positions count from 0; negative positions are not accepted")
    return positions


def _as_text(value):
    return text(value) if isinstance(value, bytes) else value


def _record_dict(rec, patient):
    """A header record as plain Python values; fill fields are left out, and the patient's
    personal fields unless asked for."""
    out = {}
    for name, ctype in rec._fields_:
        if name.startswith("fill"):
            continue
        if name.startswith("patient_") and name != "patient_orientation" and not patient:
            continue
        v = getattr(rec, name)
        if isinstance(v, bytes):
            v = text(v)
        elif isinstance(v, ctypes.Array):
            v = list(v)
        elif isinstance(v, float):
            v = float(np.float32(v))
        out[name] = v
    return out


_SUBHEADERS = {
    # file type -> (reader, record) of its matrices' subheaders; images and scans only, the
    # kinds imgRead reads.
    (R.IMG_FORMAT_ECAT7, R.ECAT7_2DSCAN): ("ecat7Read2DScanheader", R.Ecat7_2DScanheader),
    (R.IMG_FORMAT_ECAT7, R.ECAT7_3DSCAN): ("ecat7ReadScanheader", R.Ecat7Scanheader),
    (R.IMG_FORMAT_ECAT7, R.ECAT7_3DSCAN8): ("ecat7ReadScanheader", R.Ecat7Scanheader),
    (R.IMG_FORMAT_ECAT7, R.ECAT7_3DSCANFIT): ("ecat7ReadScanheader", R.Ecat7Scanheader),
    (R.IMG_FORMAT_ECAT63, R.ECAT63_RAW_DATA): ("ecat63ReadScanheader", R.Ecat63Scanheader),
    (R.IMG_FORMAT_ECAT63, R.ECAT63_IMAGE_DATA): ("ecat63ReadImageheader", R.Ecat63Imageheader),
}


def _read_header(path, fmt, positions, patient):
    """Main header and, per loaded frame, the subheader of its first plane's matrix (frames
    in frame-number order, as imgRead orders them)."""
    e7 = fmt == R.IMG_FORMAT_ECAT7
    pre = "ecat7" if e7 else "ecat63"
    fp = lib.fopen(path, b"rb")
    if not fp:
        raise NukError(R.IMGFILE_CANNOT_OPEN, f"cannot open file: {os.fsdecode(path)}")
    mlist = (R.Ecat7Matlist if e7 else R.Ecat63Matlist)()
    getattr(lib, pre + "InitMatlist")(ctypes.byref(mlist))
    try:
        main = (R.Ecat7Mainheader if e7 else R.Ecat63Mainheader)()
        if getattr(lib, pre + "ReadMainheader")(fp, ctypes.byref(main)) != 0:
            raise NukError(R.IMGFILE_UNSUPPORTED, "cannot read the main header")
        if getattr(lib, pre + "ReadMatlist")(fp, ctypes.byref(mlist)) != 0:
            raise NukError(R.IMGFILE_MATRIX_LIST, "cannot read the matrix list")
        getattr(lib, pre + "SortMatlistByFrame")(ctypes.byref(mlist))
        first = {}  # frame number -> first block of its lowest plane's matrix
        val = (R.Ecat7Matval if e7 else R.Ecat63Matval)()
        decode = lib.ecat7_mat_numdoc if e7 else lib.mat_numdoc
        for i in range(mlist.matrix_nr):
            e = mlist.entries[i]
            if e.matnum == -1 or e.status != 1:
                continue
            decode(e.matnum, ctypes.byref(val))
            first.setdefault(val.frame, e.startblk)
        numbers = sorted(first)
        reader, record = _SUBHEADERS.get((fmt, main.file_type),
                                         (pre + "ReadImageheader",
                                          R.Ecat7Imageheader if e7 else R.Ecat63Imageheader))
        frames = []
        for p in positions:
            sub = record()
            if p >= len(numbers) or getattr(lib, reader)(fp, first[numbers[p]],
                                                         ctypes.byref(sub)) != 0:
                raise NukError(R.IMGFILE_SUBHEADER, "cannot read subheader")
            d = _record_dict(sub, patient)
            d["frame_number"] = numbers[p]
            frames.append(d)
        return {"format": "ECAT 7" if e7 else "ECAT 6.3", "main": _record_dict(main, patient),
                "frames": frames}
    finally:
        getattr(lib, pre + "EmptyMatlist")(ctypes.byref(mlist))
        lib.fclose(fp)


def _affine(img, path):
    """The libraries' geometry (voxel index to world mm, RAS+), or the NukError saying why
    there is none."""
    geometry = lib.optional("imgGeometryAffine")
    offsets_of = lib.optional("imgReadOffsets")
    if geometry is None or offsets_of is None:
        return NukError(-1, "this libnukimgio has no imgGeometryAffine()/imgReadOffsets() "
                        "(a newer library is needed for the affine)")
    offsets = (ctypes.c_double * 3)()
    rc = offsets_of(path, offsets)
    if rc != 0:
        return NukError(rc, "cannot read the image offsets")
    out = (ctypes.c_double * 16)()
    rc = geometry(ctypes.byref(img), offsets, out)
    if rc != 0:
        return NukError(rc, "cannot compute the geometry")
    return np.array(out, dtype=np.float64).reshape(4, 4)


class Image:
    """A study read by load() or load_frame().

    data            float32 array (x, y, z, frame) viewing the library's voxel block (no
                    copy; writable; released with the last reference to it or the Image)
    affine          4x4 voxel index (column, row, plane) -> world mm, RAS+, the geometry
                    nuk convert writes into NIfTI (NukError when the library lacks it)
    frame_start, frame_duration   seconds, float64 arrays, one per loaded frame
    decay_factor    each loaded frame's decay correction factor (1 where none)
    units           the voxels' unit as the libraries name it ("kBq/mL", "unknown", ...)
    isotope         isotope name from the half-life ("C-11", or "unknown")
    half_life       seconds, or None
    orientation     (patient_orientation code, its name from imgOrientationName, or None
                    where the library lacks that call)
    header          {"format", "main": main header fields, "frames": one subheader's fields
                    per loaded frame with its "frame_number" in the file}; patient fields only
                    with patient=True
    """

    def __init__(self, study, path, positions, patient):
        g = study.img
        self._study = study
        self.path = os.fsdecode(path)
        self.data = np.asarray(study)
        n = g.dimT
        start = np.ctypeslib.as_array(g.frameStart, (n,)).astype(np.float64)
        end = np.ctypeslib.as_array(g.frameEnd, (n,)).astype(np.float64)
        self.frame_start = start
        self.frame_duration = end - start
        self.decay_factor = np.ctypeslib.as_array(g.decayCorrFactor, (n,)).astype(np.float64)
        self.decay_corrected = bool(g.decayCorrected == b"\x01")
        self.voxel_size = (float(g.sizeX), float(g.sizeY), float(g.sizeZ))
        self.units = lib.imgUnitName(g.unit).decode()
        self.isotope = lib.imgIsotopeName(ctypes.byref(g)).decode()
        self.half_life = float(g.isotopeHalflife) if g.isotopeHalflife > 0 else None
        name_of = lib.optional("imgOrientationName")
        self.orientation = (g.patientOrientation,
                            name_of(g.patientOrientation).decode() if name_of else None)
        self.header = _read_header(path, g.fileFormat, positions, patient)
        self._affine = _affine(g, path)

    @property
    def affine(self):
        if isinstance(self._affine, NukError):
            # A new exception each time: raising the stored one would tie its traceback,
            # and through it this Image, into a reference cycle.
            raise NukError(self._affine.code, self._affine.message)
        return self._affine.copy()

    def to_nibabel(self):
        """A nibabel.Nifti1Image of data and affine (qform and sform code 1, scanner-based,
        as nuk convert writes them)."""
        import nibabel
        nii = nibabel.Nifti1Image(self.data, self.affine)
        nii.set_qform(self.affine, code=1)
        nii.set_sform(self.affine, code=1)
        nii.header.set_xyzt_units("mm", "sec")
        return nii

    def __repr__(self):
        return f"<nuk.Image {self.path!r} {self.header['format']} shape {self.data.shape}>"


def load(path, frames=None, patient=False):
    """Reads an image file (ECAT 6.3, ECAT 7: the formats imgRead reads) into an Image; frames
    is a sequence of 0-based frame positions (in frame-number order) to read instead of all,
    in the order given."""
    p = _path(path)
    positions = None if frames is None else _frame_positions(frames)
    study = _Study()
    img = ctypes.byref(study.img)
    if positions is None:
        rc = lib.imgRead(p, img)
        if rc != 0:
            study.fail(rc, os.fsdecode(p))
        return Image(study, p, range(study.img.dimT), patient)
    if len(positions) == 1:
        rc = lib.imgReadFrame(p, positions[0] + 1, img)
        if rc != 0:
            study.fail(rc, os.fsdecode(p))
        return Image(study, p, positions, patient)
    # One frame at a time into a scratch record, each copied into its place in the study.
    part = _Study()
    view = None
    decay = 0
    for k, pos in enumerate(positions):
        rc = lib.imgReadFrame(p, pos + 1, ctypes.byref(part.img))
        if rc != 0:
            part.fail(rc, os.fsdecode(p))
        f = part.img
        if view is None:
            if lib.imgAllocate(img, f.dimZ, f.dimY, f.dimX, len(positions)) != 0:
                study.fail(R.IMGFILE_NO_MEMORY, os.fsdecode(p))
            lib.imgCopyhdr(ctypes.byref(f), img)
            view = np.asarray(study)
        elif (f.dimX, f.dimY, f.dimZ) != (study.img.dimX, study.img.dimY, study.img.dimZ):
            raise NukError(R.IMGFILE_DIMENSIONS_DIFFER, f"{os.fsdecode(p)}: frame {pos} has "
                           "other dimensions")
        view[..., k] = np.asarray(part)[..., 0]
        g = study.img
        g.frameStart[k], g.frameEnd[k] = f.frameStart[0], f.frameEnd[0]
        g.frameMid[k], g.decayCorrFactor[k] = f.frameMid[0], f.decayCorrFactor[0]
        decay = max(decay, f.decayCorrected[0])
    study.img.decayCorrected = bytes([decay])
    del view, part
    return Image(study, p, positions, patient)


def load_frame(path, n, patient=False):
    """Reads frame position n (0-based) alone; data has one frame."""
    if isinstance(n, bool):
        raise TypeError("frame position must be an integer")
    return load(path, frames=[operator.index(n)], patient=patient)


def _unit_code(units):
    if isinstance(units, bool):
        raise TypeError("units must be a unit name or code")
    if isinstance(units, int):
        return units
    if not isinstance(units, str):
        raise TypeError("units must be a unit name or code")
    # The library's unit table is the one list of names: ask it code by code.
    for code in range(256):
        name = lib.imgUnitName(code).decode()
        if name.lower() == units.lower():
            return code
    raise ValueError(f"unknown unit {units!r}")


def _vector(name, value, n):
    try:
        v = np.asarray(value, dtype=np.float64).reshape(-1)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be numbers") from None
    if v.size == 1 and n > 1:
        v = np.repeat(v, n)
    if v.size != n:
        raise ValueError(f"{name} has {v.size} values for {n}")
    if not np.all(np.isfinite(v)):
        raise ValueError(f"{name} must be finite")
    return v


def save(path, data, frame_start=None, frame_duration=None, voxel_size=(1.0, 1.0, 1.0),
         units=0, isotope=None):
    """Writes data (x, y, z) or (x, y, z, frame) through imgWrite: ECAT 7 for a name ending in
    .v, ECAT 6.3 for .img. frame_start and frame_duration are seconds (default 0 each),
    voxel_size mm, units a unit name ("kBq/mL") or code, isotope a name the library knows
    ("C-11", "F18", "18F") or the half-life in seconds."""
    p = _path(path)
    if not isinstance(data, np.ndarray):
        data = np.asarray(data)
    if data.dtype.kind not in "iuf":
        raise TypeError(f"data must be real numbers, not {data.dtype}")
    if data.ndim == 3:
        data = data[..., np.newaxis]
    if data.ndim != 4 or 0 in data.shape:
        raise ValueError(f"data must be (x, y, z) or (x, y, z, frame), not {data.shape}")
    if max(data.shape) > R.IMG_MAX_DIMENSION:
        raise ValueError(f"a dimension above {R.IMG_MAX_DIMENSION}")
    nx, ny, nz, nt = data.shape
    start = _vector("frame_start", 0.0 if frame_start is None else frame_start, nt)
    dur = _vector("frame_duration", 0.0 if frame_duration is None else frame_duration, nt)
    if np.any(dur < 0):
        raise ValueError("frame_duration must not be negative")
    size = _vector("voxel_size", voxel_size, 3)
    if np.any(size <= 0):
        raise ValueError("voxel_size must be positive")
    unit = _unit_code(units)
    name = isotope.encode() if isinstance(isotope, str) else isotope
    if isinstance(name, bytes):
        half = 0.0
    else:
        half = 0.0 if isotope is None else float(_vector("isotope", isotope, 1)[0])
        if half < 0:
            raise ValueError("isotope half-life must not be negative")
    for_name = lib.optional("imgFormatForName")
    if for_name is not None:
        if for_name(p) == R.IMG_FORMAT_UNKNOWN:
            raise ValueError(f"{os.fsdecode(p)}: no image format for this name")
    elif not p.lower().endswith((b".v", b".img")):
        raise ValueError(f"{os.fsdecode(p)}: the name must end in .v (ECAT 7) or .img (ECAT 6.3)")

    if isinstance(name, bytes):
        half = lib.imgIsotopeHalflife(name)
        if not half > 0:
            raise ValueError(f"isotope {isotope!r}: not an isotope the library knows")
    study = _Study()
    g = study.img
    if lib.imgAllocate(ctypes.byref(g), nz, ny, nx, nt) != 0:
        study.fail(R.IMGFILE_NO_MEMORY, "cannot hold the data")
    with np.errstate(over="ignore", invalid="ignore"):
        np.asarray(study)[...] = data
    g.type = R.IMG_TYPE_IMAGE
    g.unit = unit
    g.isotopeHalflife = half
    g.sizeX, g.sizeY, g.sizeZ = size
    g.zoom = 1.0
    for z in range(nz):
        g.planeNumber[z] = z + 1
    for t in range(nt):
        g.frameStart[t] = start[t]
        g.frameEnd[t] = start[t] + dur[t]
        g.frameMid[t] = start[t] + dur[t] / 2
        g.decayCorrFactor[t] = 1.0
    rc = lib.imgWrite(p, ctypes.byref(g))
    if rc != 0:
        study.fail(rc, os.fsdecode(p))
