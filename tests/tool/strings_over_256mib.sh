#!/bin/bash
# A file just over 256 MiB with 1,500 annotation strings: sixteen times its size
# passes 2^32, so a 32-bit build that budgets string bytes by file size in
# size_t arithmetic wraps and drops strings. Every string must come through.
# Usage: strings_over_256mib.sh QUORVEL FAULTS_DIR WORK_DIR
. "$(dirname "$0")/oracle_lib.sh"
quorvel=$1 faults=$2 work=$3
mkdir -p "$work"
in=$work/big.pdf out=$work/big.out.pdf

# Made once per build folder, and again when its script changes.
stamp=$(cat "$faults/r_32bit_budget.py" "$faults/mkpdf.py" | md5sum | cut -c1-32)
if [ "$(cat "$in.stamp" 2>/dev/null)" != "$stamp" ]; then
  (cd "$faults" && nice -n 19 python3 r_32bit_budget.py "$in") || { fail "could not make $in"; finish; exit; }
  echo "$stamp" > "$in.stamp"
fi
check "the input is over 256 MiB" test "$(stat -c %s "$in")" -gt $((256 << 20))

rm -f "$out"
nice -n 19 "$quorvel" "$in" output "$out" 2>"$work/err"
rc=$?
check "exit $rc: $(head -3 "$work/err")" test "$rc" -eq 0
strings_kept() { grep -a -o -E 'note [0-9]{4} x{1000}\)' "$1" | sort -u | wc -l; }
check "all 1500 strings kept, found $(strings_kept "$out")" test "$(strings_kept "$out")" -eq 1500
check "qpdf --check" qpdf_accepts "$out"
check "one page" test "$(pages "$out")" = 1
rm -f "$out"
finish
