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
# The reason of each skip, from the tests' output: GoogleTest's "Skipped" line is followed by
# the reason and ends with "[  SKIPPED ] <name> (<n> ms)" (also where one process runs many
# tests); a test that CTest lists as skipped without that (a script exiting with the skip
# code) gets the last line it printed.
log=$build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  awk 'FNR == NR {
         if ($0 ~ /^The following tests did not run:$/) { list = 1; next }
         if (list && $0 ~ /^\t/) {
           n = $0; sub(/^\t *[0-9]+ - /, "", n); sub(/ \([A-Za-z ]+\)$/, "", n)
           sub(/  # GetParam\(\) = .*$/, "", n); listed[++count] = n
           next
         }
         list = 0; next
       }
       /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); sub(/  # GetParam\(\) = .*$/, "", name); last = ""; next }
       /^Output:$/ { out = 1; next }
       /^<end of output>$/ { out = 0; lastof[name] = last; next }
       !out { next }
       / Skipped$/ { pending = 1; why = ""; next }
       /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
         t = $0; sub(/^\[  SKIPPED \] /, "", t); sub(/ \([0-9]+ ms\)$/, "", t)
         if (!(t in reason)) { reason[t] = (why != "" ? why : "no reason given"); order[++k] = t }
         pending = 0; next
       }
       pending && why == "" && $0 != "" { why = $0 }
       $0 != "" && $0 !~ /^-+$/ { last = $0 }
       END {
         for (i = 1; i <= k; ++i) printf "skipped: %s: %s\n", order[i], reason[order[i]]
         for (i = 1; i <= count; ++i)
           if (!(listed[i] in reason))
             printf "skipped: %s: %s\n", listed[i], (listed[i] in lastof ? lastof[listed[i]] : "no reason given")
       }' "$out" "$log"
fi
exit $rc
