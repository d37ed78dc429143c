# SPDX-License-Identifier: LGPL-2.1-or-later
"""nuk.info: the description `nuk info --json` gives, from the command itself, so that the
package and the command never describe a file in two ways."""
import json
import os
import shutil
import subprocess

from ._image import _path
from ._lib import NukError, _HERE, _paths


def command():
    """The nuk command: NUK_COMMAND, else the installed prefix's bin/nuk, else nuk on PATH."""
    env = os.environ.get("NUK_COMMAND")
    if env:
        return env
    if _paths is not None:
        installed = (_HERE / _paths.BINDIR / "nuk").resolve()
        if installed.exists():
            return str(installed)
    found = shutil.which("nuk")
    if found is None:
        raise NukError(-1, "the nuk command is not found (set NUK_COMMAND to it)")
    return found


def info(path, patient=False):
    """The object `nuk info --json [--patient] PATH` prints for the file: file, format,
    file_type, dimensions, frames, ... (patient only with patient=True). A file nuk cannot
    describe raises NukError with nuk's reason (code: nuk's exit status)."""
    p = os.fsdecode(_path(path))
    if p.startswith("-"):
        p = os.path.join(".", p)  # never taken for an option
    args = [command(), "info", "--json"] + (["--patient"] if patient else []) + [p]
    run = subprocess.run(args, capture_output=True, check=False)
    try:
        found = json.loads(run.stdout.decode("utf-8"))
        entry = found[0]
    except (ValueError, IndexError, KeyError, TypeError):
        why = run.stderr.decode("utf-8", "replace").strip() or "no JSON description"
        raise NukError(run.returncode, why) from None
    if "error" in entry:
        raise NukError(run.returncode or 1, f"{p}: {entry['error']}")
    return entry
