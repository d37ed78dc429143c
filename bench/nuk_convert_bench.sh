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
"$build/nuk/nuk_example" "$work/study.v" 128 128 63 20
cat > "$work/nib.py" <<'PY'
import sys
import nibabel as nib
import numpy as np
src = nib.load(sys.argv[1])
nib.save(nib.Nifti1Image(np.asarray(src.get_fdata(), dtype=np.float32), src.affine), sys.argv[2])
PY

# Best wall time of $runs runs of the command, in seconds.
best() {
  local b="" t0 t1 d
  for _ in $(seq "$runs"); do
    rm -f "$work"/out.*
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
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
printf 'ECAT 7 study 128x128x63x20, %d bytes; best of %d runs\n' "$size" "$runs"
printf '  cp                     %8.4f s\n' "$t_cp"
printf '  cp + sync of the copy  %8.4f s\n' "$t_cpsync"
printf '  nuk convert -> .nii    %8.4f s\n' "$t_nuk"
printf '  nuk convert -> .nii.gz %8.4f s\n' "$t_nukgz"
printf '  nibabel script -> .nii %8.4f s\n' "$t_nib"
printf 'ratios: nibabel / nuk = %.1f (goal >= 20), nuk / cp = %.2f (goal <= 3), nuk / (cp + sync) = %.2f\n' \
  "$(awk -v a="$t_nib" -v b="$t_nuk" 'BEGIN { print a / b }')" \
  "$(awk -v a="$t_nuk" -v b="$t_cp" 'BEGIN { print a / b }')" \
  "$(awk -v a="$t_nuk" -v b="$t_cpsync" 'BEGIN { print a / b }')"
