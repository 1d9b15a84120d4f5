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
  -I"$src" "$here/fuzz_rewrite.cpp" "$src"/syntax.cpp "$src"/scan.cpp "$src"/filters.cpp "$src"/document.cpp "$src"/xref.cpp "$src"/repair.cpp "$src"/writer.cpp \
  "$src"/crypt.cpp "$src"/output.cpp "$src"/files_posix.cpp -lz -lgcrypt -lgpg-error -o "$work/fuzz_rewrite"
seeds=("$here/seeds")
corpus=$(cd "$here/../../.." && pwd)/../shared/corpus/qpdf
[ -d "$corpus" ] && seeds+=("$corpus")
# Encrypted seeds, made here so that the decryption path starts from files
# that open: RC4 and AES-128 with and without object streams, AES-256.
if command -v qpdf >/dev/null; then
  mkdir -p "$work/encrypted"
  mode=0
  for args in "40 --" "128 --use-aes=y -- --object-streams=generate" "128 --use-aes=n -- --object-streams=generate" "256 --"; do
    mode=$((mode + 1))
    for seed in "$here"/seeds/*.pdf; do
      qpdf --allow-weak-crypto --encrypt "" owner $args "$seed" "$work/encrypted/$(basename "$seed" .pdf)-$mode.pdf" 2>/dev/null || true
    done
  done
  seeds+=("$work/encrypted")
fi
for extra in "$@"; do seeds+=("$extra"); done
cd "$work"
./fuzz_rewrite -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict="$here/pdf.dict" -print_final_stats=1 found "${seeds[@]}" 2>fuzz.log
status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' fuzz.log || true
exit $status
