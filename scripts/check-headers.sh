#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every public header compiles alone, as C11 and as C++20, with warnings as errors; every
# header is reached from its library's umbrella header.
set -euo pipefail
cd "$(dirname "$0")/.."
incs=""
for lib in libnuk*/; do incs="$incs -I${lib}include"; done
fail=0
for h in libnuk*/include/libnuk*/*.h; do
  rel=${h#*/include/}
  printf '#include <%s>\n#include <%s>\nint main(void) { return 0; }\n' "$rel" "$rel" > /tmp/nuk_hdr_$$.c
  gcc -std=c11 -Wall -Wextra -Wpedantic -Werror $incs -fsyntax-only -x c /tmp/nuk_hdr_$$.c || { echo "as C11: $rel"; fail=1; }
  g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror $incs -fsyntax-only -x c++ /tmp/nuk_hdr_$$.c || { echo "as C++20: $rel"; fail=1; }
  lib=${rel%%/*}
  base=${rel#*/}
  if [ "$base" != "$lib.h" ] && ! grep -q "\"$rel\"" "$lib/include/$lib/$lib.h"; then
    echo "not in the umbrella header $lib.h: $rel"; fail=1
  fi
done
rm -f /tmp/nuk_hdr_$$.c
[ $fail -eq 0 ] && echo "public headers: all compile alone as C11 and C++20"
exit $fail
