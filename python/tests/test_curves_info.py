# SPDX-License-Identifier: LGPL-2.1-or-later
"""Curve files through libnukcurveio, and nuk.info through the nuk command."""
import subprocess

import numpy as np
import pytest

import nuk
from nuk import _info

VALUES = np.array([[1.5, -2.25, 0.0], [3.0, np.nan, 1e-3], [4.0, 5.0, 6.0]])
TIMES = np.array([15.0, 45.0, 90.0])


@pytest.mark.parametrize("name,fmt,kw,names_back", [
    # IDWC stores curve numbers, not names; weights are its own column.
    ("tac.idwc", None, {"weights": [1.0, 0.5, 2.0]}, ["1", "2", "3"]),
    ("tac.dat", "idwc", {}, ["1", "2", "3"]),
    # NCI stores region, side and plane names and the region sizes, times in their unit.
    ("tac.nci", None, {"roi_size": [1.5, 2.0, 3.0], "study": "ex0001", "time_unit": "min"},
     ["caud dx", "put sin 3", "cer"]),
    ("tac.kbq", None, {}, ["caud dx", "put sin 3", "cer"]),
])
def test_curve_round_trips(tmp_path, name, fmt, kw, names_back):
    path = tmp_path / name
    nuk.write_curves(path, VALUES, TIMES, ["caud dx", "put sin 3", "cer"], format=fmt, **kw)
    back = nuk.read_curves(path, format=fmt)
    np.testing.assert_allclose(back.values, VALUES, rtol=1e-6, atol=1e-12)
    assert np.isnan(back.values[1, 1])
    np.testing.assert_allclose(back.time_mid, TIMES)
    assert back.names == names_back
    assert back.time_unit == kw.get("time_unit", "s")
    if "weights" in kw:
        np.testing.assert_allclose(back.weights, kw["weights"])
    if "roi_size" in kw:
        np.testing.assert_allclose(back.roi_size, kw["roi_size"])
        assert back.study == kw["study"]
    # A Curves object writes back as it was read.
    again = tmp_path / ("again" + path.suffix)
    nuk.write_curves(again, back, format=fmt)
    assert again.read_bytes() == path.read_bytes()


def test_curve_format_by_contents_when_the_name_says_nothing(tmp_path):
    for fmt in ("nci", "idwc"):
        path = tmp_path / f"{fmt}.txt"
        nuk.write_curves(path, VALUES, TIMES, format=fmt)
        np.testing.assert_allclose(nuk.read_curves(path).values, VALUES, rtol=1e-6)


@pytest.mark.parametrize("call,error", [
    (lambda d: nuk.read_curves(d / "missing.idwc"), nuk.NukError),
    (lambda d: nuk.read_curves(d / "x.idwc", format="tac"), ValueError),
    (lambda d: nuk.write_curves(d / "x.idwc", VALUES, TIMES[:2]), ValueError),
    (lambda d: nuk.write_curves(d / "x.idwc", VALUES), TypeError),
    (lambda d: nuk.write_curves(d / "x.txt", VALUES, TIMES), ValueError),
    (lambda d: nuk.write_curves(d / "x.nci", VALUES, TIMES, ["a", "b"]), ValueError),
    (lambda d: nuk.write_curves(d / "x.nci", VALUES, TIMES, ["toolongname", "b", "c"]),
     ValueError),
    (lambda d: nuk.write_curves(d / "x.nci", VALUES.astype(complex), TIMES), TypeError),
    (lambda d: nuk.write_curves(d / "x.nci", VALUES, TIMES, time_unit="h"), ValueError),
    # What only the writer knows: a value too wide for its NCI column.
    (lambda d: nuk.write_curves(d / "x.nci", VALUES * -1e120, TIMES), nuk.NukError),
])
def test_curve_errors(tmp_path, call, error):
    with pytest.raises(error):
        call(tmp_path)
    assert not list(tmp_path.glob("x.*"))


def test_damaged_curve_file_is_the_librarys_refusal(tmp_path):
    path = tmp_path / "bad.idwc"
    path.write_text("3\n  15.0 1.0 1.0 1\n")
    with pytest.raises(nuk.NukError) as e:
        nuk.read_curves(path)
    assert "wrong format" in e.value.message


def json_or_skip():
    try:
        cmd = _info.command()
    except nuk.NukError as e:
        pytest.skip(str(e))
    run = subprocess.run([cmd, "info", "--help"], capture_output=True, text=True)
    if "--json" not in run.stdout + run.stderr:
        pytest.skip("this nuk info has no --json yet")


def test_info_is_nuk_info_json(ecat7):
    json_or_skip()
    path, values = ecat7
    d = nuk.info(path)
    img = nuk.load(path)
    assert d["file"] == str(path)
    assert d["dimensions"] == list(values.shape)
    assert [f["start_s"] for f in d["frames"]] == img.frame_start.tolist()
    assert [f["duration_s"] for f in d["frames"]] == img.frame_duration.tolist()
    assert (d["units"], d["isotope"]) == (img.units, img.isotope)
    assert "patient" not in d and "patient" in nuk.info(path, patient=True)


def test_info_of_a_missing_file_is_nukerror(tmp_path):
    json_or_skip()
    with pytest.raises(nuk.NukError, match="missing.v"):
        nuk.info(tmp_path / "missing.v")


FAKE_NUK = """#!/bin/sh
# Prints what nuk info --json prints: one object per file, error for a file it cannot read.
echo "$@" > "$0.args"
case "$4$3" in
  *missing*) echo '[{"file": "missing.v", "error": "no such file"}]'; exit 1 ;;
esac
echo '[{"file": "a.v", "format": "ECAT 7", "dimensions": [2, 3, 4, 1]}]'
"""


def test_info_passes_the_commands_answer_on(tmp_path, monkeypatch):
    fake = tmp_path / "nuk"
    fake.write_text(FAKE_NUK)
    fake.chmod(0o755)
    monkeypatch.setenv("NUK_COMMAND", str(fake))
    assert nuk.info("a.v") == {"file": "a.v", "format": "ECAT 7", "dimensions": [2, 3, 4, 1]}
    assert (tmp_path / "nuk.args").read_text().split() == ["info", "--json", "a.v"]
    nuk.info("-a.v", patient=True)
    assert (tmp_path / "nuk.args").read_text().split() == ["info", "--json", "--patient",
                                                           "./-a.v"]
    with pytest.raises(nuk.NukError, match="missing.v: no such file") as e:
        nuk.info("missing.v")
    assert e.value.code == 1
    fake.write_text("#!/bin/sh\necho 'nuk: unknown option --json' >&2\nexit 2\n")
    with pytest.raises(nuk.NukError, match="unknown option") as e:
        nuk.info("a.v")
    assert e.value.code == 2
