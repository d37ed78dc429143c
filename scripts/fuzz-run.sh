#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# fuzz-run.sh <build dir> <out dir>: a bounded libFuzzer run of every target of a NUK_FUZZ=ON
# build (listed in <build>/fuzz_targets.txt with its seed corpus), as many at once as there
# are cores. Each fuzzes into a fresh folder with its committed corpus as read-only seeds,
# with the options of fuzz/<name>.options after the defaults. Prints one line a target with
# the inputs it ran; a finding fails, with the end of its log and the input in <out dir>.
#   NUK_FUZZ_BUDGET=<s>   fuzzing time shared by all targets (default 600): each target gets
#                         its share, at least 5 s
#   NUK_FUZZ_SECONDS=<s>  instead, fuzz every target for this long
#   NUK_FUZZ_JOBS=<n>     targets at once (default: the cores)
set -euo pipefail
build=${1:?usage: fuzz-run.sh <build dir> <out dir>}
out=${2:?usage: fuzz-run.sh <build dir> <out dir>}
list=$build/fuzz_targets.txt
[ -f "$list" ] || { echo "no $list: not a NUK_FUZZ=ON build"; exit 1; }
n=$(grep -c . "$list" || true)
[ "$n" -gt 0 ] || { echo "no fuzz targets"; exit 0; }
par=${NUK_FUZZ_JOBS:-$(nproc)}
if [ -n "${NUK_FUZZ_SECONDS:-}" ]; then
  per=$NUK_FUZZ_SECONDS
else
  per=$(( ${NUK_FUZZ_BUDGET:-600} / n ))
  [ "$per" -ge 5 ] || per=5
fi
echo "$n targets, $par at a time, $per s each (about $(( (n + par - 1) / par * per )) s in all)"
mkdir -p "$out"
# The writer targets fsync every file they write, as the writers must; on a memory file
# system that costs nothing, so they get about ten times the inputs there.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nuk-fuzz.XXXXXX")
if [ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/nuk-fuzz.XXXXXX 2>/dev/null); then
  rmdir "$tmp"
  tmp=$shm
fi
trap 'rm -rf "$tmp"' EXIT

# One target: fuzz for $per seconds, then its line of the summary.
one() {
  local target=$1 corpus=$2 options log runs extra=()
  log=$out/$target.log
  options=$(dirname "$(dirname "$corpus")")/${target%_fuzz}.options
  [ -f "$options" ] && mapfile -t extra < <(grep -v '^[[:space:]]*\(#\|$\)' "$options")
  mkdir -p "$tmp/work/$target" "$tmp/files/$target"
  if TMPDIR=$tmp/files/$target "$build/$target" -max_total_time="$per" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "${extra[@]}" -artifact_prefix="$out/$target-" \
      "$tmp/work/$target" "$corpus" > "$log" 2>&1; then
    # libFuzzer's own count of the inputs it ran (its final statistics).
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    printf 'fuzz %-18s %10s inputs in %s s, nothing found\n' "$target" "${runs:-?}" "$per"
  else
    echo "fuzz $target: FINDING"
    tail -n 40 "$log"
    return 255
  fi
}
export -f one
export build out tmp per
# xargs stops at the first target that exits with 255.
if ! xargs -P "$par" -L 1 bash -c 'one "$0" "$1"' < "$list"; then
  echo "libFuzzer found a fault"
  exit 1
fi
