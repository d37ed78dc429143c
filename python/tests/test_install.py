# SPDX-License-Identifier: LGPL-2.1-or-later
"""The installed package finds its libraries and the nuk command relative to itself, in a
prefix that was moved after installing, with none of the build tree's variables set."""
import os
import shutil
import subprocess
import sys

import pytest

SCRIPT = """
import pathlib, sys
import numpy as np
import nuk
from nuk import _info, _lib
prefix = pathlib.Path(sys.argv[1]).resolve()
assert prefix in pathlib.Path(nuk.__file__).resolve().parents, nuk.__file__
for lib in (_lib.lib.misc, _lib.lib.imgio, _lib.lib.curveio):
    assert prefix in pathlib.Path(lib._name).resolve().parents, lib._name
assert prefix in pathlib.Path(_info.command()).parents, _info.command()
nuk.save(sys.argv[2], np.arange(24, dtype=np.float32).reshape(2, 3, 4))
assert nuk.load(sys.argv[2]).data.shape == (2, 3, 4, 1)
print("ok")
"""


def test_moved_prefix_works_on_its_own(tmp_path):
    build = os.environ.get("NUK_BUILD_DIR")
    if not build:
        pytest.skip("NUK_BUILD_DIR (the CMake build tree) not set")
    first = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(first)], check=True,
                   capture_output=True)
    moved = tmp_path / "moved"
    shutil.move(first, moved)
    site = [p for p in moved.rglob("nuk/__init__.py")]
    assert len(site) == 1, site
    env = {k: v for k, v in os.environ.items()
           if k not in ("NUK_LIBRARY_PATH", "NUK_COMMAND", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site[0].parent.parent)
    run = subprocess.run([sys.executable, "-c", SCRIPT, str(moved), str(tmp_path / "x.v")],
                         env=env, capture_output=True, text=True)
    assert run.returncode == 0 and run.stdout.strip() == "ok", run.stderr
