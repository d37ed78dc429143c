#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Converting a 128 x 128 x 63-plane x 20-frame ECAT 7 study to NIfTI with nuk, against a
# few-line nibabel script that does the same and against plain cp of the file, in the same
# run (best of N runs each, warm caches). Not run by the tests.
#   bash bench/nuk_convert_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The study: the example study through the library's ECAT 7 writer, or where that is not
# built, the same sizes written here from the ECAT 7 layout (main header, one directory
# block, one 16-bit volume per frame).
if ! "$build/nuk/nuk_example" "$work/study.v" 128 128 63 20 2>/dev/null; then
  "$python" - "$work/study.v" <<'PY'
import struct, sys
import numpy as np
nx, ny, nz, nt = 128, 128, 63, 20
blocks = (nx * ny * nz * 2 + 511) // 512
f = bytearray(512 * (2 + nt * (1 + blocks)))
def put(at, fmt, *v): struct.pack_into(">" + fmt, f, at, *v)
f[0:9] = b"MATRIX72v"
put(46, "hhh", 72, 0, 7)                   # sw_version, system_type, file_type volume 16
put(62, "i", 1768473000); f[66:70] = b"C-11"; put(74, "f", 1224.0)
put(144, "fh", 1.0, 1)                     # calibration factor, calibrated
f[154:160] = b"BENCH1"; put(352, "hhh", nz, nt, 1); put(424, "f", 0.2425)
f[466:472] = b"kBq/mL"
put(512, "iiii", 31 - nt, 2, 0, nt)
rng = np.random.default_rng(1)
for t in range(nt):
    first = 3 + t * (1 + blocks)
    put(512 + 16 + 16 * t, "iiii", (t + 1) | (1 << 16) | (1 << 24), first, first + blocks, 1)
    sh = (first - 1) * 512
    put(sh, "hhhhh", 6, 3, nx, ny, nz); put(sh + 22, "ff", 1.0, 0.01)
    put(sh + 34, "fffii", 0.2, 0.2, 0.2425, 60000, t * 60000); put(sh + 80, "f", 1.0)
    vol = rng.integers(0, 32000, size=nx * ny * nz, dtype=np.int16).astype(">i2")
    f[sh + 512:sh + 512 + vol.nbytes] = vol.tobytes()
open(sys.argv[1], "wb").write(f)
PY
fi
cat > "$work/nib.py" <<'PY'
import sys
import nibabel as nib
import numpy as np
src = nib.ecat.load(sys.argv[1])
nib.save(nib.Nifti1Image(np.asarray(src.get_fdata(), dtype=np.float32), src.affine), sys.argv[2])
PY

# Best wall time of $runs runs of the command, in seconds.
best() {
  local b="" t0 t1 d
  for _ in $(seq "$runs"); do
    rm -f "$work"/out.*
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    t1=$(date +%s.%N)
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$b" ] || awk -v d="$d" -v b="$b" 'BEGIN { exit !(d < b) }'; then b=$d; fi
  done
  echo "$b"
}

size=$(stat -c %s "$work/study.v")
t_cp=$(best cp "$work/study.v" "$work/out.copy")
# nuk flushes its outputs to the disk (fsync) before renaming them into place; cp does not.
t_cpsync=$(best sh -c 'cp "$1" "$2" && sync "$2"' sh "$work/study.v" "$work/out.copy")
t_nuk=$(best "$build/nuk/nuk" convert "$work/study.v" "$work/out.nii")
t_nukgz=$(best "$build/nuk/nuk" convert "$work/study.v" "$work/out.nii.gz")
t_nib=$(best "$python" "$work/nib.py" "$work/study.v" "$work/out.nii")
t_nibsync=$(best sh -c '"$1" "$2" "$3" "$4" && sync "$4"' sh "$python" "$work/nib.py" "$work/study.v" "$work/out.nii")
printf 'ECAT 7 study 128x128x63x20, %d bytes; best of %d runs\n' "$size" "$runs"
printf '  cp                     %8.4f s\n' "$t_cp"
printf '  cp + sync of the copy  %8.4f s\n' "$t_cpsync"
printf '  nuk convert -> .nii    %8.4f s\n' "$t_nuk"
printf '  nuk convert -> .nii.gz %8.4f s\n' "$t_nukgz"
printf '  nibabel script -> .nii %8.4f s\n' "$t_nib"
printf '  nibabel script + sync  %8.4f s\n' "$t_nibsync"
printf 'ratios: nibabel / nuk = %.2f (goal >= 20), (nibabel + sync) / nuk = %.2f\n' \
  "$(awk -v a="$t_nib" -v b="$t_nuk" 'BEGIN { print a / b }')" \
  "$(awk -v a="$t_nibsync" -v b="$t_nuk" 'BEGIN { print a / b }')"
printf '        nuk / cp = %.2f (goal <= 3), nuk / (cp + sync) = %.2f\n' \
  "$(awk -v a="$t_nuk" -v b="$t_cp" 'BEGIN { print a / b }')" \
  "$(awk -v a="$t_nuk" -v b="$t_cpsync" 'BEGIN { print a / b }')"
