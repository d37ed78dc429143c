#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# nuk convert against its peers, side by side in one run, on the typical 128 x 128 x 63-plane
# x 20-frame 16-bit ECAT 7 study and on a 256 x 256 x 159 x 30 one (both the invented demo
# study, written by the library's imgWrite): cp of the input, dcm2niix (-z n and -z y; skipped
# with a message where it is not installed) and a few-line nibabel script. Every output goes
# to a name that does not exist yet (removed before each run); the page cache is warm (the
# input is read once before the timed runs); times are the best of N runs; peak memory is
# GNU time's maximum resident set size of one more run. Then a batch of 20 typical studies
# to .nii with nuk's default -j against 20 parallel cp of files of the output's size.
# Not run by the tests.
#   bash bench/nuk_convert_bench.sh [BUILD_DIR] [RUNS] [RUNS_LARGE]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
runs_large=${3:-2}
nuk="$build/nuk/nuk"
gen="$build/bench/nuk_study_gen"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
gnutime=/usr/bin/time
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in "$nuk" "$gen"; do
  [ -x "$tool" ] || { echo "not built: $tool" >&2; exit 1; }
done
[ -x "$gnutime" ] || { echo "GNU time ($gnutime, Debian package time) is needed" >&2; exit 1; }
have_dcm2niix=1
command -v dcm2niix >/dev/null || have_dcm2niix=0
have_nibabel=1
"$python" -c "import nibabel, numpy" 2>/dev/null || have_nibabel=0

cat > "$work/nib.py" <<'PY'
import sys
import nibabel as nib
import numpy as np
src = nib.ecat.load(sys.argv[1])
nib.save(nib.Nifti1Image(np.asarray(src.get_fdata(), dtype=np.float32), src.affine), sys.argv[2])
PY

# Seconds as a number of the wall clock.
now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# best N CMD...: best wall time of N runs, each after removing $work/out*.
best() {
  local n=$1 b="" t0 t1 d
  shift
  for _ in $(seq "$n"); do
    rm -rf "$work"/out*
    mkdir -p "$work/outdir"
    t0=$(now)
    "$@" >/dev/null 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    t1=$(now)
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$b" ] || awk -v d="$d" -v b="$b" 'BEGIN { exit !(d < b) }'; then b=$d; fi
  done
  echo "$b"
}

# peak CMD...: maximum resident set size in MiB of one run.
peak() {
  rm -rf "$work"/out*
  mkdir -p "$work/outdir"
  "$gnutime" -v "$@" >/dev/null 2>"$work/time" || { cat "$work/time" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time"
}

# The size in bytes of a file.
size_of() { stat -c %s "$1"; }

row() { printf '  %-28s %9.4f s  %8s MiB  %s\n' "$1" "$2" "$3" "${4:-}"; }

study() {
  local x=$1 y=$2 z=$3 t=$4 n=$5 in="$work/study_$1.v"
  "$gen" "$in" "$x" "$y" "$z" "$t"
  cat "$in" >/dev/null
  local size
  size=$(stat -c %s "$in")
  echo
  printf 'ECAT 7 study %dx%dx%dx%d, %d bytes; best of %d runs, warm page cache, new output names\n' \
    "$x" "$y" "$z" "$t" "$size" "$n"
  printf '  %-28s %11s  %12s  %s\n' "command" "time" "peak memory" "output"
  local t_cp m_cp t_nii m_nii t_gz m_gz s_gz t_dn="" t_dy="" s_dy="" m_dn m_dy t_nib="" m_nib
  t_cp=$(best "$n" cp "$in" "$work/out.copy")
  m_cp=$(peak cp "$in" "$work/out.copy")
  row "cp of the input" "$t_cp" "$m_cp"
  t_nii=$(best "$n" "$nuk" convert "$in" "$work/out.nii")
  m_nii=$(peak "$nuk" convert "$in" "$work/out.nii")
  row "nuk convert -> .nii" "$t_nii" "$m_nii" "$(size_of "$work/out.nii") bytes"
  t_gz=$(best "$n" "$nuk" convert "$in" "$work/out.nii.gz")
  m_gz=$(peak "$nuk" convert "$in" "$work/out.nii.gz")
  s_gz=$(size_of "$work/out.nii.gz")
  row "nuk convert -> .nii.gz" "$t_gz" "$m_gz" "$s_gz bytes"
  # The size that .nii.gz outputs are held to: gzip -6 of the same NIfTI file.
  "$nuk" convert "$in" "$work/ref.nii" 2>/dev/null
  local t_g6 s_g6
  t_g6=$(best 1 sh -c 'gzip -6 -c "$1" > "$2"' sh "$work/ref.nii" "$work/out.gz")
  s_g6=$(size_of "$work/out.gz")
  rm -f "$work/ref.nii" "$work/out.gz"
  row "gzip -6 of nuk's .nii" "$t_g6" "-" "$s_g6 bytes"
  if [ "$have_dcm2niix" = 1 ]; then
    t_dn=$(best "$n" dcm2niix -z n -o "$work/outdir" -f out "$in")
    m_dn=$(peak dcm2niix -z n -o "$work/outdir" -f out "$in")
    row "dcm2niix -z n" "$t_dn" "$m_dn" "$(size_of "$work/outdir/out.nii") bytes"
    t_dy=$(best "$n" dcm2niix -z y -o "$work/outdir" -f out "$in")
    m_dy=$(peak dcm2niix -z y -o "$work/outdir" -f out "$in")
    s_dy=$(size_of "$work/outdir/out.nii.gz")
    row "dcm2niix -z y" "$t_dy" "$m_dy" "$s_dy bytes"
  else
    echo "  dcm2niix not installed: skipped (Debian package dcm2niix)"
  fi
  if [ "$have_nibabel" = 1 ]; then
    t_nib=$(best "$n" "$python" "$work/nib.py" "$in" "$work/out.nii")
    m_nib=$(peak "$python" "$work/nib.py" "$in" "$work/out.nii")
    row "nibabel script -> .nii" "$t_nib" "$m_nib"
  else
    echo "  python3 with nibabel not found: nibabel script skipped"
  fi
  echo "  ratios (goal in brackets):"
  printf '    nuk .nii / cp                 %6s  (<= 2)\n' "$(ratio "$t_nii" "$t_cp")"
  [ -n "$t_nib" ] &&
    printf '    nibabel / nuk .nii            %6s  (>= 20)\n' "$(ratio "$t_nib" "$t_nii")"
  if [ -n "$t_dn" ]; then
    printf '    dcm2niix -z n / nuk .nii      %6s  (> 1)\n' "$(ratio "$t_dn" "$t_nii")"
    printf '    dcm2niix -z y / nuk .nii.gz   %6s  (>= 2)\n' "$(ratio "$t_dy" "$t_gz")"
    printf '    nuk .nii.gz size / dcm2niix   %6s  (<= 1.05)\n' "$(ratio "$s_gz" "$s_dy")"
  fi
  printf '    nuk .nii.gz size / gzip -6    %6s  (a few %% above 1 at most)\n' \
    "$(ratio "$s_gz" "$s_g6")"
  printf '    peak memory of nuk            %6s MiB (.nii), %s MiB (.nii.gz)  (< 64)\n' \
    "$m_nii" "$m_gz"
}

study 128 128 63 20 "$runs"
study 256 256 159 30 "$runs_large"

# The batch: 20 typical studies (links to one file, so the inputs stay in the page cache)
# into a folder with nuk's default -j, against 20 cp at once of a file of the output's size.
in="$work/study_128.v"
mkdir -p "$work/in"
inputs=()
for i in $(seq -w 1 20); do
  ln "$in" "$work/in/s$i.v"
  inputs+=("$work/in/s$i.v")
done
"$nuk" convert "$in" "$work/one.nii" 2>/dev/null
cat "$work/one.nii" >/dev/null
parallel_cp() {
  local i
  for i in $(seq 1 20); do cp "$work/one.nii" "$work/outdir/c$i.nii" & done
  wait
}
t_batch=$(best "$runs" "$nuk" convert --outdir "$work/outdir" --format nii "${inputs[@]}")
t_pcp=$(best "$runs" parallel_cp)
echo
printf 'Batch of 20 typical studies to .nii (nuk -j default, %d cores); best of %d runs\n' \
  "$(nproc)" "$runs"
printf '  %-28s %9.4f s\n' "nuk convert --outdir" "$t_batch"
printf '  %-28s %9.4f s\n' "20 parallel cp ($(stat -c %s "$work/one.nii") bytes)" "$t_pcp"
printf '  ratio nuk / parallel cp        %6s  (<= 1.5)\n' "$(ratio "$t_batch" "$t_pcp")"
