#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs ecat7_nibabel_check.py with a python3 that has nibabel (Debian's python3-nibabel is
# found under the system's own python3 even where another python3 comes first in PATH).
# Without one: a failure when CI is set, else code 77 (skipped) with a visible message.
check=$1
shift
for py in /usr/bin/python3 python3; do
  if command -v "$py" >/dev/null 2>&1 && "$py" -c 'import nibabel.ecat' >/dev/null 2>&1; then
    exec "$py" "$check" "$@"
  fi
done
if [ -n "${CI:-}" ]; then
  echo "no python3 with nibabel (python3-nibabel): the ECAT 7 peer check must run in CI" >&2
  exit 1
fi
echo "SKIPPED: no python3 with nibabel (install python3-nibabel); the ECAT 7 files were not read by an independent reader"
exit 77
