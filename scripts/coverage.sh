#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# coverage.sh <build dir>: line and branch coverage of the sources each library and the nuk
# command are built from (not their tests), after the test suite has run in a build made
# with -DNUK_COVERAGE=ON (gcc, or clang, whose counts llvm-cov reads). Read with gcovr; the
# figures are for reading, no threshold fails. The last line, "all: ...", sums them up.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: coverage.sh <build dir of a NUK_COVERAGE=ON build, after its tests ran>}
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
gcov=gcov
case $(basename "$compiler") in
  clang++-*) gcov="llvm-cov-${compiler##*clang++-} gcov" ;;
  clang++) gcov="llvm-cov gcov" ;;
esac
json=$(mktemp)
trap 'rm -f "$json"' EXIT
gcovr --root . --object-directory "$build" --gcov-executable "$gcov" \
  --filter 'libnuk[a-z]+/(src|include|internal)/' --filter 'nuk/[^/]+$' \
  --exclude-unreachable-branches --exclude-throw-branches \
  -j "$(nproc)" --json-summary "$json" >/dev/null
# One row a library and one for nuk/: lines and branches taken of those there are.
python3 - "$json" <<'EOF'
import json, re, sys
files = json.load(open(sys.argv[1]))["files"]
rows = {}
for f in files:
    m = re.match(r"(libnuk[a-z]+|nuk)/", f["filename"])
    r = rows.setdefault(m.group(1), [0, 0, 0, 0])
    r[0] += f["line_covered"]; r[1] += f["line_total"]
    r[2] += f["branch_covered"]; r[3] += f["branch_total"]
def pct(a, b):
    return f"{100.0 * a / b:5.1f}%" if b else "    -"
total = [0, 0, 0, 0]
for name in sorted(rows, key=lambda n: (n == "nuk", n)):
    r = rows[name]
    total = [t + x for t, x in zip(total, r)]
    print(f"{name:14} {pct(r[0], r[1])} of {r[1]:6} lines {pct(r[2], r[3])} of {r[3]:6} branches")
print(f"all: lines {pct(total[0], total[1]).strip()}, branches {pct(total[2], total[3]).strip()}")
EOF
