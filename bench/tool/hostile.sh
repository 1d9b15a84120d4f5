#!/bin/bash
# Time, peak memory and output size of quorvel on the hostile files of
# tests/tool/hostile_fixture.h, one row per family, against mutool clean on
# the same files in the same run. Each should cost at most 3 s and 128 MB,
# or, where mutool needs more, no more than mutool. The AES-256 row is the
# file of empty strings encrypted by qpdf.
# Usage: bench/tool/hostile.sh [QUORVEL [MAKE_HOSTILE]]
# A QUORVEL ending in .exe runs under wine64 (the x86_64 Windows build).
# BEFORE=path/to/an/older/quorvel adds its figures, cut off after 60 s.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorvel=${1:-$here/../../dist/linux/quorvel}
make_hostile=${2:-$here/../../build/linux/tests/tool/make_hostile}
work=${BENCH_DIR:-/tmp/quorvel-bench-hostile}
mkdir -p "$work"
for t in mutool /usr/bin/time "$make_hostile"; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done
"$make_hostile" "$work"
tool=("$quorvel")
if [[ $quorvel == *.exe ]]; then
  . "$here/../../scripts/wine-env.sh"
  trap quorvel_cleanup_wine EXIT
  quorvel_start_prefix
  quorvel_hold_server
  tool=("$WINE64" "$quorvel")
  # Wine's own services start with the first program and keep its output
  # open: started here, they hold no pipe of a measurement.
  "${tool[@]}" --version >/dev/null 2>&1 </dev/null || true
fi
command -v qpdf >/dev/null && qpdf --encrypt "" owner 256 -- "$work/empty_strings.pdf" "$work/aes256_strings.pdf"

# measure COMMAND...: "seconds kilobytes output-bytes", or "- - -" past 60 s.
# The seconds are CPU time (user and system), which other work on a shared
# machine does not inflate as it does wall time.
measure() {
  rm -f "$work/out.pdf"
  local line
  line=$(timeout 60 /usr/bin/time -f "%U %S %M" "$@" 2>&1 >/dev/null | tail -1)
  [[ $line =~ ^[0-9.]+\ [0-9.]+\ [0-9]+$ ]] || { echo "- - -"; return; }
  echo "$(awk -v l="$line" 'BEGIN { split(l, t, " "); printf "%.2f %d", t[1] + t[2], t[3] }') $(stat -c %s "$work/out.pdf" 2>/dev/null || echo 0)"
}

printf "%-28s %7s | %8s %8s %9s | %8s %8s %9s | %6s %6s" input KB "quorvel s" MB "out KB" "mutool s" MB "out KB" time mem
[ -n "${BEFORE:-}" ] && printf " | %8s %8s %9s" "before s" MB "out KB"
echo
for name in predictor_row interleaved_streams stream_past_cap page_listed_often wide_page_listed \
            wide_page_listed_compact wide_page_listed_100k annotated_page_listed shared_nodes nodes_same_pages \
            shared_xref_stm chained_xref_streams declared_in_use xref_stream_sections wrong_length_cr \
            string_brackets long_array aes256_strings pages_in_object_streams pages_in_kids rebuilt_inheriting; do
  in=$work/$name.pdf
  [ -f "$in" ] || continue
  q=$(measure "${tool[@]}" "$in" output "$work/out.pdf")
  m=$(measure mutool clean "$in" "$work/out.pdf")
  b=""
  [ -n "${BEFORE:-}" ] && b=$(measure "$BEFORE" "$in" output "$work/out.pdf")
  awk -v name="$(basename "$in")" -v size="$(stat -c %s "$in")" -v q="$q" -v m="$m" -v b="$b" 'BEGIN {
    split(q, Q, " "); split(m, M, " "); split(b, B, " ")
    row = sprintf("%-28s %7.0f | %8.2f %8.1f %9.0f | %8.2f %8.1f %9.0f | %5.1fx %5.1fx", name, size / 1024,
      Q[1], Q[2] / 1024, Q[3] / 1024, M[1], M[2] / 1024, M[3] / 1024,
      Q[1] / (M[1] < 0.01 ? 0.01 : M[1]), Q[2] / M[2])
    if (b != "" && B[1] == "-") row = row sprintf(" | %8s %8s %9s", "> 60", "-", "-")
    else if (b != "") row = row sprintf(" | %8.2f %8.1f %9.0f", B[1], B[2] / 1024, B[3] / 1024)
    print row
  }'
done
echo "time, mem: quorvel / mutool clean (CPU time, peak RSS)"
