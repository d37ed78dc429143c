#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds (if needed) and runs the whole test suite: unit tests, program tests and the
# replay of every fuzz corpus; prints what failed and why each skipped test was skipped.
#   NUK_BUILD_DIR=<dir>    build there instead of ./build (CI uses a fresh folder)
#   NUK_CMAKE_ARGS="..."   further configure options, e.g. -DNUK_WERROR=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NUK_BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${NUK_CMAKE_ARGS:-}
cmake --build "$build"
bash scripts/run-tests.sh "$build"
