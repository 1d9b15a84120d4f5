#!/bin/bash
# Big inputs in bounded memory: a copy of a file of over 1 GB of images keeps
# every page and image byte while the process's peak resident memory stays
# under 128 MiB, on the native build and on the Windows builds under Wine,
# also when a wrong table makes it scan the whole file. A
# smaller copy passes qpdf --check; on 64-bit builds a sparse 4.7 GB file,
# objects past 2^32 bytes, copies whole; a 32-bit build refuses the 4.7 GB
# one with exit 3, naming the limit, and the i386 Linux one copies a sparse
# 2.5 GB file.
# Usage: big_input.sh QUORVEL [native|wine|32-bit|wine-32-bit]
#   (big files go to $QUORVEL_BIG_DIR or /tmp)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/oracle_lib.sh"
quorvel=$(realpath "$1") how=${2:-native}
make_pdf=(python3 "$here/../../bench/tool/make_image_pdf.py")
work=$(mktemp -d "${QUORVEL_BIG_DIR:-/tmp}/quorvel-big.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
run=("$quorvel")
if [[ $how == wine* ]]; then
  . "$here/../../scripts/wine-env.sh"
  quorvel_skip_unless_runnable "$quorvel"
  trap 'quorvel_cleanup_wine; rm -rf "$work"' EXIT
  quorvel_start_prefix
  run=("$(quorvel_wine_for "$quorvel")" "$quorvel")
fi
limit_kb=$((128 * 1024))

copy() { # copy IN OUT: runs the tool, leaving its peak resident KB in ./peak
  /usr/bin/time -o peak -f %M "${run[@]}" "$1" output "$2" </dev/null || return
  echo "$how: $1: peak resident memory $(($(cat peak) / 1024)) MiB"
}
# The raw bytes of the last page's image.
last_image() {
  local num
  num=$(qpdf --show-pages --with-images "$1" | awk '/\/Im0:/ { n = $2 } END { print n }')
  qpdf --show-object="$num" --raw-stream-data "$1" | md5sum
}
bounded() { [ "$(cat peak)" -lt "$limit_kb" ] || { echo "  peak $(cat peak) KB"; return 1; }; }

"${make_pdf[@]}" 60000000 1000000 small.pdf
check "$how: 60 MB of images copied" copy small.pdf small-out.pdf
check "$how: the copy passes qpdf --check" qpdf_accepts small-out.pdf

"${make_pdf[@]}" 1100000000 1000000 big.pdf
check "$how: 1.1 GB of images copied" copy big.pdf big-out.pdf
check "$how: 1.1 GB copied within 128 MiB" bounded
check "$how: every page of 1.1 GB kept" test "$(pages big-out.pdf)" = 1100
check "$how: the last image's bytes kept" test "$(last_image big.pdf)" = "$(last_image big-out.pdf)"

# A wrong startxref: the table is rebuilt by scanning all 1.1 GB.
wrong_startxref() { # the offset's digits overwritten with as many 7s
  python3 - "$1" <<'PY'
import re, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(-64, 2)
    at = f.tell()
    digits = re.search(rb"startxref\s+(\d+)", f.read())
    f.seek(at + digits.start(1))
    f.write(b"7" * len(digits.group(1)))
PY
}
wrong_startxref big.pdf
check "$how: 1.1 GB rebuilt by a scan" copy big.pdf big-out.pdf
check "$how: the scan stays within 128 MiB" bounded
check "$how: every page of 1.1 GB kept after the scan" test "$(pages big-out.pdf)" = 1100
rm -f big.pdf big-out.pdf

if [[ $how == *32-bit ]]; then
  # Windows puts its own DLLs in the middle of a 32-bit process's address
  # space, so only the Linux build is asked for 2.5 GB in one piece.
  if [ "$how" = 32-bit ]; then
    "${make_pdf[@]}" 2500000000 4000000 past2g.pdf sparse
    check "$how: a sparse 2.5 GB file copied" copy past2g.pdf past2g-out.pdf
    check "$how: 2.5 GB copied within 128 MiB" bounded
    check "$how: every page of 2.5 GB kept" test "$(pages past2g-out.pdf)" = 625
    check "$how: the image past 2^31 bytes kept" test "$(last_image past2g.pdf)" = "$(last_image past2g-out.pdf)"
    rm -f past2g.pdf past2g-out.pdf
  fi
  "${make_pdf[@]}" 4700000000 4000000 huge.pdf sparse
  "${run[@]}" huge.pdf output huge-out.pdf 2>refusal </dev/null
  check "$how: 4.7 GB refused with exit 3" test $? = 3
  check "$how: the refusal names the limit" grep -q "more than a 32-bit process can map" refusal
  check "$how: nothing written for 4.7 GB" test ! -e huge-out.pdf
else
  "${make_pdf[@]}" 4700000000 4000000 huge.pdf sparse
  check "$how: a sparse 4.7 GB file copied" copy huge.pdf huge-out.pdf
  check "$how: 4.7 GB copied within 128 MiB" bounded
  check "$how: every page of 4.7 GB kept" test "$(pages huge-out.pdf)" = 1175
  check "$how: the image past 2^32 bytes kept" test "$(last_image huge.pdf)" = "$(last_image huge-out.pdf)"
fi
finish
