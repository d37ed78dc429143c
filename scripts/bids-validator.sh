#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# bids-validator.sh: installs the official BIDS validator (bids-validator 1.15.0, with npm;
# node 18 or newer) into a cache folder outside the clone, once, and prints the path of its
# executable. The tests find it through NUK_BIDS_VALIDATOR:
#   export NUK_BIDS_VALIDATOR=$(bash scripts/bids-validator.sh)
#   NUK_BIDS_CACHE=<dir>   install there (default ${XDG_CACHE_HOME:-$HOME/.cache}/nuk/bids-validator-1.15.0)
set -euo pipefail
version=1.15.0
cache=${NUK_BIDS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nuk/bids-validator-$version}
exe=$cache/node_modules/.bin/bids-validator
if [ ! -x "$exe" ]; then
  command -v npm >/dev/null || { echo "bids-validator.sh: npm not found (install node 18 or newer)" >&2; exit 1; }
  mkdir -p "$cache"
  # Into a fresh folder renamed into place, so an interrupted install is never taken as done.
  tmp=$(mktemp -d "$cache.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  npm install --prefix "$tmp" --no-audit --no-fund --loglevel=error "bids-validator@$version" >&2
  rm -rf "$cache"
  mv "$tmp" "$cache"
  trap - EXIT
fi
"$exe" --version >/dev/null
echo "$exe"
