#!/bin/bash
# Compares two Windows builds of the tool under Wine on encrypted copies (RC4
# 128-bit and AES-256) of a generated 10,000-page file, in the same run: for
# instance a build with another crypto library against the current one. Prints
# each build's best CPU time over the runs and the ratio new/old, and the same
# for `--version`, which is Wine's start-up alone.
# Usage: bench/tool/windows_crypt.sh OLD_QUORVEL.EXE NEW_QUORVEL.EXE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1") new=$(realpath "$2")
work=${BENCH_DIR:-/tmp/quorvel-bench-windows}
runs=${BENCH_RUNS:-3}
mkdir -p "$work"
for t in qpdf python3 /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done
. "$here/../../scripts/wine-env.sh"
trap quorvel_cleanup_wine EXIT
quorvel_start_prefix

if [ ! -s "$work/gen-10k.pdf" ]; then
  python3 "$here/make_big_pdf.py" 10000 10600 "$work/classic.pdf"
  qpdf --object-streams=generate --compress-streams=y "$work/classic.pdf" "$work/gen-10k.pdf"
  rm -f "$work/classic.pdf"
fi
encrypt() { # encrypt BITS-AND-OPTIONS OUT
  [ -s "$2" ] && return
  # shellcheck disable=SC2086
  qpdf --allow-weak-crypto --encrypt "" owner $1 -- --object-streams=generate --stream-data=preserve \
    "$work/gen-10k.pdf" "$2"
}
encrypt "128 --use-aes=n" "$work/rc4.pdf"
encrypt 256 "$work/aes256.pdf"

# best_of ARGS...: the lowest CPU time (user and system) of the tool over $runs runs.
best_of() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$(/usr/bin/time -f "%U %S" "$WINE64" "$@" 2>&1 >/dev/null </dev/null | tail -1 | awk '{ print $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf "%-10s %8s %8s %9s\n" input "old s" "new s" "new/old"
row() { # row NAME ARGS...: ARGS after the exe
  local name=$1 a b
  shift
  a=$(best_of "$old" "$@")
  b=$(best_of "$new" "$@")
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-10s %8.2f %8.2f %9.2f\n", n, a, b, (a > 0 ? b / a : 0) }'
}
row start-up --version
row rc4 "$work/rc4.pdf" output "$work/out.pdf"
row aes256 "$work/aes256.pdf" output "$work/out.pdf"
