#!/bin/bash
# Compares two builds of quorvel by instructions executed (callgrind) and
# peak memory on the same inputs: generated files (plain, packed, RC4,
# AES-256), R's manuals, and page-tree shapes of make_scaling.py, whose
# copies exercise the page-tree repairs. Instruction counts do not depend on
# the neighbours on a shared machine, so a change of structure can be held
# to a small ratio. Prints each input's ratios new/old and their geometric
# mean.
# Usage: bench/tool/instructions.sh OLD_QUORVEL NEW_QUORVEL
set -eu
here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1") new=$(realpath "$2")
work=${BENCH_DIR:-/tmp/quorvel-bench}
mkdir -p "$work"
for t in valgrind qpdf python3 /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done

make_inputs() {
  if [ ! -s "$work/gen-2k.pdf" ]; then
    python3 "$here/make_big_pdf.py" 2000 10600 "$work/classic.pdf"
    qpdf --object-streams=generate --compress-streams=y "$work/classic.pdf" "$work/gen-2k.pdf"
    qpdf --object-streams=disable --compress-streams=y "$work/classic.pdf" "$work/gen-2k-plain.pdf"
    qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- "$work/gen-2k.pdf" "$work/gen-2k-rc4.pdf"
    qpdf --encrypt "" owner 256 -- "$work/gen-2k.pdf" "$work/gen-2k-aes256.pdf"
    rm -f "$work/classic.pdf"
  fi
  for shape in rebuilt_tree kids_in_place listed_pages page_dag many_pages; do
    [ -s "$work/shape-$shape.pdf" ] || python3 "$here/make_scaling.py" "$shape" 500 "$work/shape-$shape.pdf"
  done
}
make_inputs

inputs=("$work"/gen-2k*.pdf "$work"/shape-*.pdf)
for real in R-intro R-FAQ R-data; do
  [ -f "/usr/share/R/doc/manual/$real.pdf" ] && inputs+=("/usr/share/R/doc/manual/$real.pdf")
done

# instructions TOOL INPUT: instructions executed by one copy.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" "$2" output "$work/out.pdf" 2>&1 |
    awk '/Collected :/ { print $NF }'
}
# peak TOOL INPUT: peak resident memory in kilobytes, the least of three
# runs, since a small run's peak varies with what the allocator is given.
peak() {
  for _ in 1 2 3; do /usr/bin/time -f "%M" "$1" "$2" output "$work/out.pdf" 2>&1 >/dev/null | tail -1; done | sort -n | head -1
}

printf "%-28s %14s %14s %8s %8s\n" input "old instr" "new instr" "instr" "memory"
logs=0 logm=0 n=0
for in in "${inputs[@]}"; do
  io=$(instructions "$old" "$in") in_=$(instructions "$new" "$in")
  mo=$(peak "$old" "$in") mn=$(peak "$new" "$in")
  ri=$(awk -v a="$in_" -v b="$io" 'BEGIN { printf "%.4f", a / b }')
  rm=$(awk -v a="$mn" -v b="$mo" 'BEGIN { printf "%.3f", a / b }')
  printf "%-28s %14s %14s %8s %8s\n" "$(basename "$in")" "$io" "$in_" "$ri" "$rm"
  logs=$(awk -v s="$logs" -v r="$ri" 'BEGIN { print s + log(r) }')
  logm=$(awk -v s="$logm" -v r="$rm" 'BEGIN { print s + log(r) }')
  n=$((n + 1))
done
awk -v s="$logs" -v m="$logm" -v n="$n" 'BEGIN { printf "%-28s %14s %14s %8.4f %8.3f\n", "geometric mean", "", "", exp(s / n), exp(m / n) }'
