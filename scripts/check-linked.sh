#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# check-linked.sh static|shared <executable>: readelf shows how the program got the nuk
# libraries. static: no libnuk*.so among its NEEDED entries and the library code inside it;
# shared: libnuk*.so.N entries that the loader finds, and no library code inside it.
set -euo pipefail
kind=$1 exe=$2
needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(libnuk[^]]*\)\].*/\1/p' | tr '\n' ' ')
# Functions of the information modules every program and consumer calls.
defined=$(readelf -sW "$exe" | awk '$4 == "FUNC" && $7 != "UND" && $8 ~ /^libnuk[a-z]*_print_build$/ {print $8}' |
  sort -u | tr '\n' ' ')
case $kind in
  static)
    if [ -n "$needed" ] || [ -z "$defined" ]; then
      echo "$exe: expected the static libraries; NEEDED: ${needed:-none}; defined: ${defined:-none}"
      exit 1
    fi
    echo "$(basename "$exe"): static, holds ${defined}" ;;
  shared)
    if [ -z "$needed" ] || [ -n "$defined" ]; then
      echo "$exe: expected the shared libraries; NEEDED: ${needed:-none}; defined: ${defined:-none}"
      exit 1
    fi
    if ldd "$exe" | grep -q 'not found'; then
      echo "$exe: the loader does not find a library:"; ldd "$exe"; exit 1
    fi
    echo "$(basename "$exe"): shared, NEEDED ${needed}" ;;
  *) echo "usage: check-linked.sh static|shared <executable>"; exit 2 ;;
esac
