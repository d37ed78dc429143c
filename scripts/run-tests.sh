#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# run-tests.sh <build dir> [ctest options]: the whole test suite of a build, as many tests at
# once as there are cores (NUK_TEST_JOBS=<n> to choose). Prints the tests that did not pass
# with their output, ctest's summary, and each skipped test with the reason it gave.
set -euo pipefail
build=${1:?usage: run-tests.sh <build dir> [ctest options]}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=0
ctest --test-dir "$build" --output-on-failure -j "${NUK_TEST_JOBS:-$(nproc)}" "$@" > "$out" 2>&1 || rc=$?
# A line for every test started or passed is noise; skips are listed below with reasons.
awk '/^The following tests did not run:$/ { skipped = 1; next }
     skipped && /^\t/ { next }
     { skipped = 0 }
     /^ +Start +[0-9]+: / || / +Passed +[0-9.]+ sec$/ || /\*\*\*Skipped +[0-9.]+ sec$/ { next }
     { print }' "$out"
# The reason of each skip, from the test's output: the line after GoogleTest's "Skipped", or
# else the last line it printed (a script exiting with the skip code says why first).
log=$build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  awk 'FNR == NR {
         if ($0 ~ /^The following tests did not run:$/) { list = 1; next }
         if (list && $0 ~ /^\t/) { n = $0; sub(/^\t *[0-9]+ - /, "", n); sub(/ \([A-Za-z ]+\)$/, "", n); skip[n] = 1; order[++count] = n; next }
         list = 0; next
       }
       /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); why = ""; last = ""; next }
       /^Output:$/ { out = 1; next }
       /^<end of output>$/ { out = 0; if (name in skip) reason[name] = (why != "" ? why : last); next }
       out && prev ~ /: Skipped$/ && why == "" { why = $0 }
       out && $0 != "" && $0 !~ /^-+$/ { last = $0 }
       { prev = $0 }
       END { for (i = 1; i <= count; ++i) printf "skipped: %s: %s\n", order[i], (order[i] in reason ? reason[order[i]] : "no reason given") }' \
    "$out" "$log"
fi
exit $rc
