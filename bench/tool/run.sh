#!/bin/bash
# Compares quorvel with qpdf doing the same kind of rewrite (objects
# renumbered, streams kept as they are, no object streams in the output) on
# generated files of two sizes and on real manuals. Prints wall time and
# peak memory of both, and the ratios. Usage: bench/tool/run.sh [QUORVEL]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorvel=${1:-$here/../../dist/linux/quorvel}
work=${BENCH_DIR:-/tmp/quorvel-bench}
runs=${BENCH_RUNS:-3}
mkdir -p "$work"
for t in qpdf python3 /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done

generate() { # generate PAGES OUT: a file with object streams
  [ -s "$2" ] && return
  python3 "$here/make_big_pdf.py" "$1" 10600 "$work/classic.pdf"
  qpdf --object-streams=generate --stream-data=preserve "$work/classic.pdf" "$2"
  rm -f "$work/classic.pdf"
}
generate 10000 "$work/gen-10k.pdf"
generate 20000 "$work/gen-20k.pdf"
encrypt() { # encrypt BITS-AND-OPTIONS OUT: the 10k file encrypted with the empty user password
  [ -s "$2" ] && return
  # shellcheck disable=SC2086
  qpdf --allow-weak-crypto --encrypt "" owner $1 -- --object-streams=generate --stream-data=preserve "$work/gen-10k.pdf" "$2"
}
encrypt "128 --use-aes=n" "$work/gen-10k-rc4.pdf"
encrypt 256 "$work/gen-10k-aes256.pdf"

inputs=("$work/gen-10k.pdf" "$work/gen-20k.pdf" "$work/gen-10k-rc4.pdf" "$work/gen-10k-aes256.pdf")
for real in /usr/share/R/doc/manual/fullrefman.pdf /usr/share/doc/gnuplot/gnuplot.pdf /usr/share/R/doc/manual/R-exts.pdf; do
  [ -f "$real" ] && inputs+=("$real")
done

# best_of COMMAND...: the lowest wall time over $runs runs, and the peak RSS
# of that run, as "seconds kilobytes".
best_of() {
  local best="" line
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf "%-16s %8s %7s | %9s %9s %7s | %9s %9s %7s\n" input MB pages "quorvel s" "qpdf s" speedup \
  "quorvel MB" "qpdf MB" "mem" 
for in in "${inputs[@]}"; do
  cat "$in" > /dev/null  # both start from a warm page cache
  q=$(best_of "$quorvel" "$in" output "$work/out-quorvel.pdf")
  p=$(best_of qpdf --object-streams=disable --stream-data=preserve "$in" "$work/out-qpdf.pdf")
  pages=$(pdfinfo "$work/out-quorvel.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  awk -v name="$(basename "$in")" -v size="$(stat -c %s "$in")" -v pages="${pages:-?}" \
      -v qt="${q% *}" -v qm="${q#* }" -v pt="${p% *}" -v pm="${p#* }" 'BEGIN {
    qt = qt < 0.005 ? 0.005 : qt
    printf "%-16s %8.1f %7s | %9.2f %9.2f %6.1fx | %9.1f %9.1f %6.2fx\n",
      name, size / 1048576, pages, qt, pt, pt / qt, qm / 1024, pm / 1024, qm / pm
  }'
done
echo "speedup: qpdf time / quorvel time (target >= 3); mem: quorvel peak RSS / qpdf peak RSS (target <= 0.5)"
