#!/bin/bash
# Builds the fuzz target with clang and runs it for a bounded time.
# Usage: run.sh TOOL_SOURCE_DIR WORK_DIR SECONDS [EXTRA_SEED_DIR...]
set -eu
src=$1 work=$2 seconds=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/found"
command -v clang++ >/dev/null || { echo "missing clang++ (clang, libclang-rt-dev)"; exit 1; }
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$here/fuzz_rewrite.cpp" "$src"/syntax.cpp "$src"/scan.cpp "$src"/filters.cpp "$src"/document.cpp "$src"/xref.cpp "$src"/repair.cpp "$src"/pages.cpp "$src"/writer.cpp \
  "$src"/output.cpp "$src"/files_posix.cpp -lz -o "$work/fuzz_rewrite"
seeds=("$here/seeds")
corpus=$(cd "$here/../../.." && pwd)/../shared/corpus/qpdf
[ -d "$corpus" ] && seeds+=("$corpus")
for extra in "$@"; do seeds+=("$extra"); done
cd "$work"
./fuzz_rewrite -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict="$here/pdf.dict" -print_final_stats=1 found "${seeds[@]}" 2>fuzz.log
status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' fuzz.log || true
exit $status
