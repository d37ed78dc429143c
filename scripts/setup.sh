#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs what is missing (Debian 12), builds, installs into ./prefix and shows each
# program's build line.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
pkgs="g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev pkg-config
  libcli11-dev nlohmann-json3-dev libnifti2-dev zlib1g-dev libdeflate-dev python3-nibabel python3-numpy
  python3-pytest"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
cmake --install build --prefix "$PWD/prefix"
for p in prefix/bin/libnuk*; do "$p" -b; done
# The main job on a small invented demo study (no real patient): an ECAT 7 file written with
# the libraries, described and converted to NIfTI with its BIDS sidecar. What an ECAT file
# cannot know (scanner maker, injected dose, reconstruction) comes from the lab's metadata:
# for the demo, invented values in scripts/demo-meta.json.
mkdir -p demo
demo=demo/example.v
# A build whose image files cannot write ECAT 7 yet makes the ECAT 6.3 demo instead.
build/nuk/nuk_example "$demo" 2>/dev/null || { demo=demo/example.img; build/nuk/nuk_example "$demo"; }
prefix/bin/nuk info "$demo"
prefix/bin/nuk convert --meta scripts/demo-meta.json "$demo" demo/example.nii.gz
ls -l demo
echo "Python: export PYTHONPATH=$PWD/prefix/lib/python3/dist-packages, then import nuk"
