#!/bin/bash
# Compares quorvel with `qpdf IN OUT` (qpdf's default rewrite, which keeps
# object streams) on generated files and on R's manuals (Debian's
# r-doc-pdf), all in the same run. Prints the copy's size against the input
# and against qpdf's copy, wall time and peak memory of both, and the ratios.
# Usage: bench/tool/run.sh [QUORVEL]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorvel=${1:-$here/../../dist/linux/quorvel}
work=${BENCH_DIR:-/tmp/quorvel-bench}
runs=${BENCH_RUNS:-3}
mkdir -p "$work"
for t in qpdf python3 pdfinfo /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done

# generate PAGES OUT generate|disable: content streams Flate-compressed, as
# in real files (quorvel copies them as they are, qpdf's default compresses
# what is not), objects in object streams or not.
generate() {
  [ -s "$2" ] && return
  python3 "$here/make_big_pdf.py" "$1" 10600 "$work/classic.pdf"
  qpdf --object-streams="$3" --compress-streams=y "$work/classic.pdf" "$2"
  rm -f "$work/classic.pdf"
}
generate 10000 "$work/gen-10k.pdf" generate
generate 20000 "$work/gen-20k.pdf" generate
generate 10000 "$work/gen-10k-plain.pdf" disable

inputs=("$work/gen-10k.pdf" "$work/gen-20k.pdf" "$work/gen-10k-plain.pdf")
for real in /usr/share/R/doc/manual/*.pdf; do
  [ "$(basename "$real")" = fullrefman.pdf ] && continue  # the same file as refman.pdf
  inputs+=("$real")
done

# best_of COMMAND...: the lowest CPU time (user and system) over $runs runs,
# and the peak RSS of that run, as "seconds kilobytes". CPU time, because on
# a shared machine wall time mostly measures the neighbours.
best_of() {
  local best="" line
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f "%U %S %M" "$@" 2>&1 >/dev/null | tail -1 | awk '{ print $1 + $2, $3 }')
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf "%-18s %7s %6s | %6s %6s %7s | %8s %7s %7s | %7s %7s %6s\n" input MB pages "out/in" "/qpdf" "/plain" \
  "quorvel s" "qpdf s" speedup "quorvel MB" "qpdf MB" mem
for in in "${inputs[@]}"; do
  cat "$in" > /dev/null  # both start from a warm page cache
  q=$(best_of "$quorvel" "$in" output "$work/out-quorvel.pdf")
  p=$(best_of qpdf "$in" "$work/out-qpdf.pdf")
  "$quorvel" --plain "$in" output "$work/out-plain.pdf"
  pages=$(pdfinfo "$work/out-quorvel.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  awk -v name="$(basename "$in")" -v size="$(stat -c %s "$in")" -v pages="${pages:-?}" \
      -v out="$(stat -c %s "$work/out-quorvel.pdf")" -v qpdf="$(stat -c %s "$work/out-qpdf.pdf")" \
      -v plain="$(stat -c %s "$work/out-plain.pdf")" \
      -v qt="${q% *}" -v qm="${q#* }" -v pt="${p% *}" -v pm="${p#* }" 'BEGIN {
    qt = qt < 0.01 ? 0.01 : qt  # the clock counts hundredths
    printf "%-18s %7.1f %6s | %6.3f %6.3f %7.3f | %8.2f %7.2f %6.1fx | %7.1f %7.1f %5.2fx\n",
      name, size / 1048576, pages, out / size, out / qpdf, out / plain, qt, pt, pt / qt, qm / 1024, pm / 1024, qm / pm
  }'
done
echo "out/in: copy / input size (target <= 1.02 where the input has object streams); /qpdf: copy / qpdf's copy"
echo "(target <= 1.02); /plain: copy / --plain copy. speedup: qpdf CPU time / quorvel CPU time (target >= 3);"
echo "mem: quorvel peak RSS / qpdf peak RSS (target <= 0.5)"
