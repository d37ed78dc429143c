#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# check-exports.sh <shared build dir>: the dynamic symbols each shared library defines are
# exactly the functions and globals its public headers declare. A declaration without the
# library's export macro shows as "declared, not exported"; an internal that leaks out (a
# nuk:: function, a helper without static) as "exported, not declared".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-exports.sh <build dir that built the shared libraries>}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
incs=""
for lib in libnuk*/; do incs="$incs -I${lib}include"; done
fail=0
for dir in libnuk*/; do
  lib=${dir%/}
  so=$build/$lib/$lib.so
  [ -f "$so" ] || { echo "no shared library $so"; fail=1; continue; }
  # Functions: gcc lists every prototype it sees with the file it came from; inline and
  # static helpers of the headers are no symbols.
  : > "$tmp/declared"
  for h in "$lib"/include/"$lib"/*.h; do
    printf '#include "%s"\n' "${h#*/include/}" > "$tmp/one.c"
    # shellcheck disable=SC2086
    gcc -std=c11 $incs -fsyntax-only -aux-info "$tmp/aux" "$tmp/one.c"
    grep -F "/* $lib/include/$lib/" "$tmp/aux" | grep -v -E '\*/ *(static|inline) ' |
      sed -E 's/^\/\*[^*]*\*\/ *//; s/ *\(.*$//; s/.*[ *]//' >> "$tmp/declared" || true
    # Globals: the extern declarations (the export macro comes before the keyword).
    grep -E '^([A-Z_]+_API[[:space:]]+)?extern[[:space:]]+[^"[:space:]]' "$h" |
      sed -E 's/[[:space:]]*(\[|=|;).*$//; s/.*[ *]//' >> "$tmp/declared" || true
  done
  sort -u "$tmp/declared" -o "$tmp/declared"
  nm -D --defined-only --format=posix "$so" | awk '{print $1}' |
    grep -v -x -E '_init|_fini|__bss_start|_edata|_end' | sort -u > "$tmp/exported"
  missing=$(comm -23 "$tmp/declared" "$tmp/exported")
  extra=$(comm -13 "$tmp/declared" "$tmp/exported")
  if [ -n "$missing" ]; then
    echo "$lib: declared in the public headers, not exported:"; echo "$missing" | sed 's/^/  /'
    fail=1
  fi
  if [ -n "$extra" ]; then
    echo "$lib: exported, not declared in the public headers:"; echo "$extra" | sed 's/^/  /'
    fail=1
  fi
  [ -n "$missing$extra" ] || echo "$lib: $(wc -l < "$tmp/exported") symbols exported, as the headers declare"
done
exit $fail
