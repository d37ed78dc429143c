#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The C and C++ sources under version control follow .clang-format (clang-format 14; the
# public headers' include/.clang-format puts the pointer with the name). Files listed in
# .ci/format-pending are not checked yet. `scripts/check-format.sh --fix` formats them all.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
pending=.ci/format-pending
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.c' '*.h' '*.cpp' '*.hpp' |
  { if [ -f $pending ]; then grep -v -x -F -f <(grep -v '^#' $pending); else cat; fi; } )
if [ "${1:-}" = --fix ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
if ! "$fmt" --dry-run --Werror "${files[@]}" 2> /tmp/nuk_fmt_$$.log; then
  grep -E '^[^ ].*: error:' /tmp/nuk_fmt_$$.log | sed 's/:[0-9]*:[0-9]*: error.*//' | sort -u |
    sed 's/^/not formatted: /'
  echo "run: clang-format -i <file> (or scripts/check-format.sh --fix)"
  rm -f /tmp/nuk_fmt_$$.log
  exit 1
fi
rm -f /tmp/nuk_fmt_$$.log
echo "formatting: ${#files[@]} files follow .clang-format"
