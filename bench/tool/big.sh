#!/bin/bash
# Big files, each generated on the fly and deleted after: the image-heavy
# family (100 MB, 1 GB, 4.7 GB with objects past 2^32 bytes) and the
# many-object family (1M and 5M small objects). Prints, from one run, wall
# time and peak memory of quorvel, `qpdf IN OUT`, `mutool clean IN OUT` and
# `cat IN > OUT` (the I/O floor), and quorvel's ratios against them.
# Usage: bench/tool/big.sh [QUORVEL [ROW...]]   (files go to $BENCH_DIR,
# default /tmp; ROW names such as img-1G or obj-5M pick rows, all by default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorvel=$(realpath "${1:-$here/../../dist/linux/quorvel}")
for t in qpdf mutool python3 /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done
work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvel-big.XXXXXX")
trap 'rm -rf "$work"' EXIT

measure() { # measure COMMAND...: "seconds kilobytes", the faster of $BENCH_RUNS runs (default 2)
  local best="" line
  for _ in $(seq "${BENCH_RUNS:-2}"); do
    # Each starts with no other run's writes pending, which would slow it
    # down; the first run of a row also pays for the page cache making room.
    sync
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "  (failed: $*)" >&2
    line=$(tail -1 "$work/time")
    if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
    rm -f "$work/out.pdf"
  done
  echo "$best"
}

printf "%-10s %6s %8s | %8s %8s %8s %8s | %7s %7s %7s %7s | %8s %8s %8s\n" input MB objects \
  "quorvel" "qpdf" "mutool" "cat" "q MB" "qpdf MB" "mu MB" "cat MB" "t/qpdf" "t/cat" "mem/qpdf"
row() { # row NAME FILE
  local in=$2 out=$work/out.pdf q p m c objects
  objects=$(awk '/^trailer/ { getline; } /\/Size/ { sub(/.*\/Size /, ""); print $1; exit }' \
    <(tail -c 4096 "$in"))
  cat "$in" >/dev/null  # every program starts from the same page cache
  q=$(measure "$quorvel" "$in" output "$out"); rm -f "$out"
  p=$(measure qpdf "$in" "$out"); rm -f "$out"
  m=$(measure mutool clean "$in" "$out"); rm -f "$out"
  c=$(measure bash -c 'cat "$1" > "$2"' cat "$in" "$out"); rm -f "$out"
  awk -v name="$1" -v size="$(stat -c %s "$in")" -v objects="$objects" \
      -v q="$q" -v p="$p" -v m="$m" -v c="$c" 'BEGIN {
    split(q, Q, " "); split(p, P, " "); split(m, M, " "); split(c, C, " ")
    qt = Q[1] < 0.01 ? 0.01 : Q[1]; ct = C[1] < 0.01 ? 0.01 : C[1]
    printf "%-10s %6.0f %8s | %8.2f %8.2f %8.2f %8.2f | %7.1f %7.1f %7.1f %7.1f | %7.2fx %7.2fx %7.2fx\n",
      name, size / 1048576, objects, Q[1], P[1], M[1], C[1], Q[2] / 1024, P[2] / 1024, M[2] / 1024, C[2] / 1024,
      qt / P[1], qt / ct, Q[2] / P[2]
  }'
}

images() { # images NAME BYTES
  python3 "$here/make_image_pdf.py" "$2" 1000000 "$work/in.pdf"
  row "$1" "$work/in.pdf"
  rm -f "$work/in.pdf"
}
objects() { # objects NAME PAGES: two small objects a page
  python3 "$here/make_big_pdf.py" "$2" 40 "$work/in.pdf"
  row "$1" "$work/in.pdf"
  rm -f "$work/in.pdf"
}

rows=("${@:2}")
wanted() { [ ${#rows[@]} -eq 0 ] || [[ " ${rows[*]} " == *" $1 "* ]]; }
wanted img-100M && images img-100M 100000000
wanted img-1G && images img-1G 1100000000
wanted img-4.7G && images img-4.7G 4700000000
wanted obj-1M && objects obj-1M 495000
wanted obj-5M && objects obj-5M 2475000
echo "times in seconds, memory as peak RSS; t/qpdf and t/cat: quorvel's time over theirs (targets <= 0.33, <= 1.5);"
echo "mem/qpdf: quorvel's peak memory over qpdf's (target <= 0.5)"
