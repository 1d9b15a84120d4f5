#!/bin/bash
# Builds the two fuzz targets with clang and runs each for a bounded time:
# fuzz_rewrite over the reader and writer in memory, fuzz_command over the
# whole command through the file layer. Slowness and memory count as
# findings: a run over 2 s or 512 MB is one.
# Usage: run.sh TOOL_SOURCE_DIR WORK_DIR SECONDS [EXTRA_SEED_DIR...]
# FUZZ_MAX_LEN (default 65536) caps the inputs' length; FUZZ_TARGETS picks
# the targets (default both; the seconds are shared between them).
set -eu
src=$1 work=$2 seconds=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
max_len=${FUZZ_MAX_LEN:-65536}
targets=(${FUZZ_TARGETS:-fuzz_rewrite fuzz_command})
mkdir -p "$work"
command -v clang++ >/dev/null || { echo "missing clang++ (clang, libclang-rt-dev)"; exit 1; }
core=("$src"/syntax.cpp "$src"/scan.cpp "$src"/filters.cpp "$src"/document.cpp "$src"/xref.cpp "$src"/repair.cpp
      "$src"/writer.cpp "$src"/output.cpp "$src"/files_posix.cpp)
build() { # build TARGET EXTRA_SOURCES...
  local target=$1
  shift
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "$here/$target.cpp" "${core[@]}" "$@" -lz -o "$work/$target"
}
seeds=("$here/seeds")
corpus=$(cd "$here/../../.." && pwd)/../shared/corpus/qpdf
[ -d "$corpus" ] && seeds+=("$corpus")
for extra in "$@"; do seeds+=("$extra"); done
status=0
for target in "${targets[@]}"; do
  case $target in
    fuzz_rewrite) build fuzz_rewrite ;;
    fuzz_command) build fuzz_command "$src"/command.cpp "$src"/input.cpp ;;
    *) echo "unknown target $target"; exit 2 ;;
  esac
  mkdir -p "$work/found-$target"
  # The command prints its warnings on stderr; -close_fd_mask=2 silences
  # them, not libFuzzer's own reports.
  quiet=()
  [ "$target" = fuzz_command ] && quiet=(-close_fd_mask=2)
  (cd "$work" && "./$target" -max_total_time=$((seconds / ${#targets[@]})) -timeout=2 -rss_limit_mb=512 \
    -max_len="$max_len" -dict="$here/pdf.dict" -print_final_stats=1 "${quiet[@]}" \
    -artifact_prefix="$work/$target-" "found-$target" "${seeds[@]}" 2>"$work/$target.log") || status=$?
  echo "$target:"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/$target.log" || true
  [ $status = 0 ] || { tail -40 "$work/$target.log"; exit $status; }
done
exit $status
