# SPDX-License-Identifier: LGPL-2.1-or-later
"""nuk.load, load_frame and save against nibabel (ECAT 7), against the C library's own matrix
reader (ECAT 6.3), and the no-copy view and its release."""
import ctypes
import gc
import os

import numpy as np
import pytest

import nuk
from nuk import _image, _records as R
from nuk._lib import lib
from conftest import geometry_or_skip, need_nibabel, patch_ecat7, quantum


def nibabel_flips(code):
    """The axes nibabel's ECAT reader reverses in its array, by patient_orientation."""
    if code in (0, 2, 4, 6):
        return (1, 2)
    if code in (1, 3, 5, 7):
        return (0, 1, 2)
    return ()


def at_nibabel_positions(img, peer, code):
    """nibabel's values at the world positions of nuk's voxels, in nuk's voxel order: through
    both affines when the library has its geometry call, else through nibabel's array order."""
    theirs = peer.get_fdata()
    if theirs.ndim == 3:
        theirs = theirs[..., np.newaxis]
    if lib.optional("imgGeometryAffine") is None:
        return np.flip(theirs, nibabel_flips(code)) if nibabel_flips(code) else theirs
    shape = img.data.shape[:3]
    ijk = np.indices(shape).reshape(3, -1)
    world = img.affine @ np.vstack([ijk, np.ones(ijk.shape[1])])
    vox = np.linalg.inv(peer.affine) @ world
    idx = np.rint(vox[:3]).astype(int)
    assert np.allclose(vox[:3], idx, atol=1e-3), "voxel centres do not coincide"
    return theirs[idx[0], idx[1], idx[2], :].reshape(shape + (theirs.shape[3],))


@pytest.mark.parametrize("code", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
@pytest.mark.parametrize("cal_units,factor", [(1, 1.0), (1, 2.5), (0, 2.5), (2, 0.5)])
def test_every_value_is_nibabels_at_the_same_world_position(ecat7, code, cal_units, factor):
    nibabel = need_nibabel()
    path, _ = ecat7
    patch_ecat7(path, patient_orientation=code, calibration_units=cal_units,
                ecat_calibration_factor=factor)
    img = nuk.load(path)
    theirs = at_nibabel_positions(img, nibabel.ecat.load(str(path)), code)
    # nibabel multiplies by the main header's factor whatever calibration_units says; the
    # libraries only where it is 0 (the data do not carry it yet).
    if cal_units != 0:
        theirs = theirs / factor
    np.testing.assert_allclose(img.data, theirs.astype(np.float32), rtol=2e-7,
                               atol=2e-7 * np.abs(theirs).max())


def test_ecat7_reads_back_what_was_written(ecat7):
    path, values = ecat7
    img = nuk.load(path)
    assert img.data.dtype == np.float32 and img.data.shape == values.shape
    for t in range(values.shape[3]):
        assert np.abs(img.data[..., t] - values[..., t]).max() <= quantum(values[..., t])
    np.testing.assert_array_equal(img.frame_start, [0, 30, 60, 120])
    np.testing.assert_array_equal(img.frame_duration, [30, 30, 60, 60])
    assert img.voxel_size == pytest.approx((2.0, 2.5, 3.0))
    assert (img.units, img.isotope, img.half_life) == ("kBq/mL", "C-11", 1224.0)
    assert img.header["format"] == "ECAT 7"
    assert img.header["main"]["num_frames"] == 4
    assert [f["frame_number"] for f in img.header["frames"]] == [1, 2, 3, 4]
    assert [f["frame_start_time"] for f in img.header["frames"]] == [0, 30000, 60000, 120000]


def test_ecat63_equals_the_c_librarys_matrices(ecat63):
    """Each plane of each frame as ecat63ReadImageMatrix gives it, the written values within
    half a quantum."""
    path, values = ecat63
    img = nuk.load(path)
    assert img.header["format"] == "ECAT 6.3" and img.data.shape == values.shape
    read = lib.imgio.ecat63ReadImageMatrix
    read.restype = ctypes.c_int
    read.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                     ctypes.POINTER(R.Ecat63Imageheader), ctypes.POINTER(ctypes.POINTER(
                         ctypes.c_float))]
    free = ctypes.CDLL(None).free
    free.argtypes = [ctypes.c_void_p]
    fp = lib.fopen(os.fsencode(path), b"rb")
    ml = R.Ecat63Matlist()
    lib.ecat63InitMatlist(ctypes.byref(ml))
    try:
        assert lib.ecat63ReadMatlist(fp, ctypes.byref(ml)) == 0
        assert ml.matrix_nr == values.shape[2] * values.shape[3]
        for i in range(ml.matrix_nr):
            e = ml.entries[i]
            v = R.Ecat63Matval()
            lib.mat_numdoc(e.matnum, ctypes.byref(v))
            h = R.Ecat63Imageheader()
            buf = ctypes.POINTER(ctypes.c_float)()
            assert read(fp, e.startblk, e.endblk, ctypes.byref(h), ctypes.byref(buf)) == 0
            plane = np.ctypeslib.as_array(buf, (h.dimension_2, h.dimension_1)).copy()
            free(buf)
            z, t = v.plane - 1, v.frame - 1
            np.testing.assert_array_equal(img.data[:, :, z, t], plane.T)
            assert np.abs(plane.T - values[:, :, z, t]).max() <= quantum(values[..., t])
    finally:
        lib.ecat63EmptyMatlist(ctypes.byref(ml))
        lib.fclose(fp)
    np.testing.assert_array_equal(img.frame_start, [0, 60, 120])
    assert (img.units, img.isotope) == ("kBq/mL", "F-18")


@pytest.mark.parametrize("fmt", ["ecat7", "ecat63"])
@pytest.mark.parametrize("frames", [[2], [2, 0], [1, 1, 2], range(1, 3)])
def test_frame_subsets_are_the_whole_studys_frames(request, fmt, frames):
    path, _ = request.getfixturevalue(fmt)
    whole = nuk.load(path)
    part = nuk.load(path, frames=frames)
    frames = list(frames)
    np.testing.assert_array_equal(part.data, whole.data[..., frames])
    np.testing.assert_array_equal(part.frame_start, whole.frame_start[frames])
    np.testing.assert_array_equal(part.frame_duration, whole.frame_duration[frames])
    assert [f["frame_number"] for f in part.header["frames"]] == [n + 1 for n in frames]
    assert part.data.flags.owndata is False
    one = nuk.load_frame(path, frames[0])
    np.testing.assert_array_equal(one.data, whole.data[..., frames[:1]])
    assert one.frame_start.tolist() == [whole.frame_start[frames[0]]]


def test_data_views_the_library_block_and_is_released_with_the_last_reference(tmp_path):
    path = tmp_path / "big.v"
    values = np.zeros((64, 64, 64, 64), np.float32)  # 64 MiB: malloc maps it on its own
    values[..., 1] = 5
    nuk.save(path, values)
    gc.collect()
    before = _image.live_records()

    img = nuk.load(path)
    data = img.data
    assert data.flags.owndata is False and not data.flags.c_contiguous
    assert data.strides == (4 * 64, 4 * 64 * 64, 4 * 64 * 64 * 64, 4)
    base = data
    while isinstance(base, np.ndarray):
        base = base.base
    assert isinstance(base, _image._Study) and base is img._study
    assert np.shares_memory(data, img.data)
    # Writes go to the block that every view shares.
    data[0, 0, 0, 1] = 7
    assert img.data[0, 0, 0, 1] == 7

    frame = data[..., 1]
    rss_loaded = rss()
    del img, data
    gc.collect()
    assert _image.live_records() == before + 1, "released while a view is alive"
    assert frame[1, 1, 1] == 5
    del frame, base
    gc.collect()
    assert _image.live_records() == before
    # The block was one malloc of 64 MiB, returned to the system on free: loosely visible.
    assert rss_loaded - rss() > 32 << 20


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_header_hides_patient_fields_and_decodes_texts(ecat7):
    path, _ = ecat7
    patch_ecat7(path, patient_name=b"Test Patient", patient_id=b"P0001",
                radiopharmaceutical=b"Racloprid\xe9")
    main = nuk.load(path).header["main"]
    assert not [k for k in main if k.startswith("patient_") and k != "patient_orientation"]
    assert main["patient_orientation"] == 0
    assert main["radiopharmaceutical"] == "Raclopridé"
    shown = nuk.load(path, patient=True).header["main"]
    assert (shown["patient_name"], shown["patient_id"]) == ("Test Patient", "P0001")


def test_affine_is_what_nuk_convert_writes(ecat7, tmp_path):
    geometry_or_skip()
    nibabel = need_nibabel()
    path, _ = ecat7
    patch_ecat7(path, patient_orientation=3)
    out = tmp_path / "study.nii"
    import subprocess
    subprocess.run([os.environ.get("NUK_COMMAND", "nuk"), "convert", str(path), str(out)],
                   check=True, capture_output=True)
    np.testing.assert_allclose(nuk.load(path).affine, nibabel.load(out).affine, atol=1e-5)


def stand_in_geometry(monkeypatch):
    """Until the library has its geometry call: stand-ins keeping its contract."""
    if lib.optional("imgGeometryAffine") is not None:
        return

    def offsets(name, out):
        out[0] = out[1] = out[2] = 0.0
        return 0

    def geometry(img, off, out):
        a = np.diag([2.0, -2.5, -3.0, 1.0])
        a[:3, 3] = (-6.0, 6.25, 6.0)
        out[:16] = a.reshape(-1).tolist()
        return 0

    monkeypatch.setitem(lib._optional, "imgReadOffsets", offsets)
    monkeypatch.setitem(lib._optional, "imgGeometryAffine", geometry)


def test_to_nibabel_saved_and_read_back(ecat7, tmp_path, monkeypatch):
    stand_in_geometry(monkeypatch)
    nibabel = need_nibabel()
    path, _ = ecat7
    img = nuk.load(path)
    out = tmp_path / "back.nii.gz"
    nibabel.save(img.to_nibabel(), out)
    back = nibabel.load(out)
    np.testing.assert_array_equal(back.get_fdata(dtype=np.float32), img.data)
    np.testing.assert_allclose(back.affine, img.affine, atol=1e-6)
    assert back.header.get_sform(coded=True)[1] == 1


def test_affine_without_the_geometry_call_says_so(ecat7, monkeypatch):
    path, _ = ecat7
    monkeypatch.setitem(lib._optional, "imgGeometryAffine", None)
    img = nuk.load(path)
    with pytest.raises(nuk.NukError, match="imgGeometryAffine"):
        img.affine
    with pytest.raises(nuk.NukError):
        img.to_nibabel()


@pytest.mark.parametrize("content,code", [
    (None, R.IMGFILE_CANNOT_OPEN),             # no such file
    (b"", R.IMGFILE_UNSUPPORTED),              # empty file
    (b"not a PET file" * 100, R.IMGFILE_UNSUPPORTED),
    ("cut", R.IMGFILE_MATRIX_DATA),            # the last frame's pixels cut off
])
def test_missing_and_damaged_files_raise_nukerror(ecat7, tmp_path, content, code):
    path, _ = ecat7
    bad = tmp_path / "bad.v"
    if content == "cut":
        bad.write_bytes(path.read_bytes()[:-600])
    elif content is not None:
        bad.write_bytes(content)
    with pytest.raises(nuk.NukError) as e:
        nuk.load(bad)
    assert e.value.code == code and str(bad) in e.value.message
    live = _image.live_records()
    gc.collect()
    assert _image.live_records() <= live


def test_frame_beyond_the_last_is_the_librarys_code(ecat7):
    path, _ = ecat7
    with pytest.raises(nuk.NukError) as e:
        nuk.load(path, frames=[0, 4])
    assert e.value.code == R.IMGFILE_FRAME
    with pytest.raises(nuk.NukError):
        nuk.load_frame(path, 4)


@pytest.fixture
def no_library_calls(monkeypatch):
    """Any call that reads or writes a study fails the test."""
    lib.imgInit  # loads the libraries before they are replaced

    def called(*args):
        pytest.fail("the library was called with bad arguments")

    for name in ("imgRead", "imgReadFrame", "imgWrite", "imgAllocate"):
        monkeypatch.setattr(lib, name, called)


@pytest.mark.parametrize("call,error", [
    (lambda p: nuk.load(42), TypeError),
    (lambda p: nuk.load(""), ValueError),
    (lambda p: nuk.load(p, frames="12"), TypeError),
    (lambda p: nuk.load(p, frames=[0.5]), TypeError),
    (lambda p: nuk.load(p, frames=[True]), TypeError),
    (lambda p: nuk.load(p, frames=[]), ValueError),
    (lambda p: nuk.load(p, frames=[-1]), ValueError),
    (lambda p: nuk.load_frame(p, 1.0), TypeError),
    (lambda p: nuk.save(p, np.zeros((2, 2))), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 0, 2))), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2, 2, 2))), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2), complex)), TypeError),
    (lambda p: nuk.save(p, [["a"]]), TypeError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2, 3)), frame_start=[0, 1]), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2)), frame_duration=-1), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2)), voxel_size=(1, 0, 1)), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2)), voxel_size=(1, 1)), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2)), units="furlongs"), ValueError),
    (lambda p: nuk.save(p, np.zeros((2, 2, 2)), isotope=-5.0), ValueError),
    (lambda p: nuk.save(p.with_suffix(".nii"), np.zeros((2, 2, 2))), ValueError),
])
def test_bad_arguments_raise_before_any_library_call(tmp_path, no_library_calls, call, error):
    with pytest.raises(error):
        call(tmp_path / "x.v")
    assert not list(tmp_path.iterdir())


def test_values_the_format_cannot_hold_are_the_librarys_refusal(tmp_path):
    values = np.ones((2, 2, 2), np.float32)
    values[1, 1, 1] = np.nan
    with pytest.raises(nuk.NukError) as e:
        nuk.save(tmp_path / "x.v", values)
    assert e.value.code == R.IMGFILE_NOT_STORABLE
    assert not (tmp_path / "x.v").exists()


def test_affine_is_read_row_major_with_the_files_offsets(ecat7, monkeypatch):
    """The binding of the geometry call, with stand-ins of the C API's contract (row-major
    4 x 4 out, the offsets of imgReadOffsets in)."""
    path, _ = ecat7
    seen = {}

    def offsets(name, out):
        out[0], out[1], out[2] = 10.0, 20.0, 30.0
        return 0

    def geometry(img, off, out):
        seen["offsets"] = list(off[:3])
        seen["dims"] = (img._obj.dimX, img._obj.dimY, img._obj.dimZ)
        for k in range(16):
            out[k] = float(k)
        return 0

    monkeypatch.setitem(lib._optional, "imgReadOffsets", offsets)
    monkeypatch.setitem(lib._optional, "imgGeometryAffine", geometry)
    img = nuk.load(path)
    assert seen == {"offsets": [10.0, 20.0, 30.0], "dims": (7, 6, 5)}
    np.testing.assert_array_equal(img.affine, np.arange(16.0).reshape(4, 4))
    assert img.affine[0, 3] == 3.0


def test_save_takes_an_isotope_by_name(tmp_path):
    path = tmp_path / "named.v"
    nuk.save(path, np.ones((2, 2, 2)), isotope="11C")
    assert nuk.load(path).isotope == "C-11"
    with pytest.raises(ValueError, match="not an isotope"):
        nuk.save(path, np.ones((2, 2, 2)), isotope="Xx-999")
