#!/bin/bash
# Cost in proportion: each shape of make_scaling.py (one thing repeated N
# times) copied at N, 2N and 4N, in CPU time (user and system). Prints the
# growth per doubling, the geometric mean of t(2N)/t(N) and t(4N)/t(2N):
# linear is 2, quadratic 4, and above about 2.5 is a fault. Beside it, at
# 4N, peak memory and the copy's size, and qpdf's and mutool clean's time
# on the same file.
# Usage: bench/tool/scaling.sh [QUORVEL [SHAPE...]]
# BEFORE=path/to/an/older/quorvel adds its time at 4N and its growth.
# Runs are cut off after 60 s ("-"); times under 0.02 s count as 0.02.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorvel=$(realpath "${1:-$here/../../dist/linux/quorvel}")
shift || true
for t in qpdf mutool python3 /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t"; exit 1; }; done
work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvel-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first N of each shape: big enough that its largest file takes a
# measurable time, small enough that a quadratic cost still ends.
declare -A base=(
  [trailer_keys]=5000 [objstm_no_index]=20000 [repeated_keys]=5000 [spanning_parens]=10000
  [kids_in_place]=1000 [rebuilt_tree]=1000 [strings_ended_early]=10000 [string_brackets]=500000
  [listed_pages]=5000 [many_pages]=20000 [page_dag]=2000 [chained_sections]=1000 [chained_xref_streams]=1000
  [many_updates]=1000 [many_trailers]=5000 [many_objstms]=10000 [objstm_defined_often]=10000 [long_name]=2000000 [long_string]=4000000
  [deep_nesting]=400000 [wide_dict]=50000 [long_array]=2000000 [reference_array]=2000000
  [contents_array]=10000 [many_objects]=50000
)
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || mapfile -t shapes < <(python3 "$here/make_scaling.py" --list)

# measure COMMAND...: "seconds kilobytes output-bytes", or "- - -" past 60 s or on failure.
measure() {
  rm -f "$work/out.pdf"
  local line
  line=$(timeout 60 /usr/bin/time -f "%U %S %M" "$@" 2>&1 >/dev/null | tail -1) || true
  [[ $line =~ ^[0-9.]+\ [0-9.]+\ [0-9]+$ ]] || { echo "- - -"; return; }
  echo "$(awk -v l="$line" 'BEGIN { split(l, t, " "); printf "%.2f %d", t[1] + t[2], t[3] }') $(stat -c %s "$work/out.pdf" 2>/dev/null || echo 0)"
}

# growth T1 T2 T4: the mean factor per doubling, "-" when a run was cut off.
growth() {
  awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN {
    if (a == "-" || b == "-" || c == "-") { print "-"; exit }
    a = a < 0.02 ? 0.02 : a; c = c < 0.02 ? 0.02 : c
    printf "%.2f", sqrt(c / a)
  }'
}

printf "%-20s %8s %7s | %6s %6s %6s %6s %7s %8s | %7s %7s" shape N "KB@4N" "s@N" "s@2N" "s@4N" growth "MB@4N" "outKB@4N" qpdf mutool
[ -n "${BEFORE:-}" ] && printf " | %8s %6s" "before s" growth
echo
for shape in "${shapes[@]}"; do
  n=${base[$shape]:-1000}
  times=() before=()
  for k in 1 2 4; do
    python3 "$here/make_scaling.py" "$shape" $((n * k)) "$work/in.pdf"
    r=$(measure "$quorvel" "$work/in.pdf" output "$work/out.pdf")
    times+=("${r%% *}")
    [ -n "${BEFORE:-}" ] && { b=$(measure "$BEFORE" "$work/in.pdf" output "$work/out.pdf"); before+=("${b%% *}"); }
    last=$r
  done
  q=$(measure qpdf "$work/in.pdf" "$work/out.pdf")
  m=$(measure mutool clean "$work/in.pdf" "$work/out.pdf")
  read -r _ kb out <<<"$last"
  printf "%-20s %8d %7d | %6s %6s %6s %6s %7s %8s | %7s %7s" "$shape" "$n" $(($(stat -c %s "$work/in.pdf") / 1024)) \
    "${times[0]}" "${times[1]}" "${times[2]}" "$(growth "${times[@]}")" \
    "$(awk -v k="$kb" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }')" \
    "$(awk -v o="$out" 'BEGIN { if (o == "-") print "-"; else printf "%d", o / 1024 }')" "${q%% *}" "${m%% *}"
  [ -n "${BEFORE:-}" ] && printf " | %8s %6s" "${before[2]}" "$(growth "${before[@]}")"
  echo
done
echo "seconds: CPU time (user + system); growth: per doubling of N (2 is linear)"
