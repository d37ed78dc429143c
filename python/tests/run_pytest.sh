#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs the Python package's tests with a python3 that has pytest and numpy (Debian's, found
# under the system's own python3 even where another python3 comes first in PATH).
# Without one: a failure when CI is set, else code 77 (skipped) with the reason.
dir=$1
for py in /usr/bin/python3 python3; do
  if command -v "$py" >/dev/null 2>&1 && "$py" -c 'import pytest, numpy' >/dev/null 2>&1; then
    exec "$py" -m pytest -p no:cacheprovider -q -rs "$dir"
  fi
done
if [ -n "${CI:-}" ]; then
  echo "no python3 with pytest and numpy (python3-pytest, python3-numpy): the Python tests must run in CI" >&2
  exit 1
fi
echo "SKIPPED: no python3 with pytest and numpy (install python3-pytest python3-numpy); the Python package was not tested"
exit 77
