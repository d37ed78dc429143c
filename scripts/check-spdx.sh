#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every source file under version control names its licence in an SPDX line within its first
# two lines (the second after a #! line).
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if ! head -n 2 "$f" | grep -q 'SPDX-License-Identifier: LGPL-2.1-or-later'; then
    echo "no SPDX line: $f"; fail=1
  fi
done < <(git ls-files -co --exclude-standard -- '*.c' '*.h' '*.cpp' '*.hpp' '*.cmake' \
  '*.cmake.in' '*.pc.in' '*.map' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run' \
  '.clang-format' '*/.clang-format' '.clang-tidy')
[ $fail -eq 0 ] && echo "SPDX lines: every source file has one"
exit $fail
