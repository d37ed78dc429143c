#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# check-tidy.sh <build dir>: clang-tidy 14 with the checks of .clang-tidy over the libraries'
# sources, the programs and the nuk command, from the compile commands of a clang build (configured with
# CMAKE_EXPORT_COMPILE_COMMANDS=ON). Any finding fails. Files listed in .ci/tidy-pending are
# not checked yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-tidy.sh <build dir with compile_commands.json>}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
pending=.ci/tidy-pending
mapfile -t files < <(git ls-files -co --exclude-standard -- ':(glob)libnuk*/src/*.cpp' ':(glob)programs/*.cpp' \
  ':(glob)nuk/*.cpp' |
  { if [ -f $pending ]; then grep -v -x -F -f <(grep -v '^#' $pending); else cat; fi; } )
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One clang-tidy per file, as many at once as there are cores.
if ! printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet > "$log" 2>&1; then
  grep -E 'warning:|error:' "$log" | grep -v 'warnings generated' | sort -u | head -n 200
  echo "clang-tidy: findings above (.clang-tidy checks)"
  exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"
