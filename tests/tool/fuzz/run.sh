#!/bin/bash
# Builds the two fuzz targets with clang and runs each for a bounded time:
# fuzz_rewrite over the reader and writer in memory, fuzz_command over the
# whole command through the file layer. Slowness and memory count as
# findings: a run over 2 s (FUZZ_TIMEOUT) or 512 MB is one.
# Usage: run.sh TOOL_SOURCE_DIR WORK_DIR SECONDS [EXTRA_SEED_DIR...]
# FUZZ_MAX_LEN (default 65536) caps the inputs' length; FUZZ_TIMEOUT (default
# 2) is the seconds an input may take: a long campaign beside other work
# raises it, since the fuzz build copies each input four times, each copy 6
# to 15 times slower than in the release build. FUZZ_TARGETS picks the
# targets (default fuzz_rewrite and fuzz_command; fuzz_structured builds
# each input into a PDF of hostile structure and checks it as fuzz_rewrite
# does; the seconds are shared between them).
# FUZZ_RUNS, when set, runs each target over every seed and that many edited
# seeds from the random seed FUZZ_SEED (default 1) instead, through our own
# driver (smoke_main.cpp), so that a short run gives the same result on
# every machine for the same build (and the same qpdf, which makes the
# encrypted seeds); a failing input is kept as WORK_DIR/TARGET-last-input.
set -eu
src=$1 work=$2 seconds=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
max_len=${FUZZ_MAX_LEN:-65536}
targets=(${FUZZ_TARGETS:-fuzz_rewrite fuzz_command})
mkdir -p "$work"
command -v clang++ >/dev/null || { echo "missing clang++ (clang, libclang-rt-dev)"; exit 1; }
flags=(-std=c++17 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I"$src")
# The tool's sources, compiled once for both targets.
mkdir -p "$work/obj"
objects=()
# Every portable source, so that a new room is never left out: main.cpp
# and the Windows-only rooms aside.
for path in "$src"/*.cpp; do
  f=$(basename "$path" .cpp)
  case $f in main | files_windows | cipher_windows) continue ;; esac
  clang++ "${flags[@]}" -c "$path" -o "$work/obj/$f.o"
  objects+=("$work/obj/$f.o")
done
build() { # build TARGET
  if [ -n "${FUZZ_RUNS:-}" ]; then
    clang++ "${flags[@]}" "$here/$1.cpp" "$here/smoke_main.cpp" "${objects[@]}" -lz -lgcrypt -lgpg-error -o "$work/$1-smoke"
  else
    clang++ "${flags[@]}" -fsanitize=fuzzer "$here/$1.cpp" "${objects[@]}" -lz -lgcrypt -lgpg-error -o "$work/$1"
  fi
}
seeds=("$here/seeds")
corpus=$(cd "$here/../../.." && pwd)/../shared/corpus/qpdf
[ -d "$corpus" ] && seeds+=("$corpus")
# Encrypted seeds, made here so that the decryption path starts from files
# that open: RC4 and AES-128 with and without object streams, AES-256. A
# fixed /ID and IV make them the same bytes in every run, so a short run
# repeats itself.
if command -v qpdf >/dev/null; then
  mkdir -p "$work/encrypted"
  mode=0
  for args in "40 --" "128 --use-aes=y -- --object-streams=generate" "128 --use-aes=n -- --object-streams=generate" "256 --"; do
    mode=$((mode + 1))
    for seed in "$here"/seeds/*.pdf; do
      qpdf --static-id --static-aes-iv --allow-weak-crypto --encrypt "" owner $args "$seed" "$work/encrypted/$(basename "$seed" .pdf)-$mode.pdf" 2>/dev/null || true
    done
  done
  seeds+=("$work/encrypted")
fi
for extra in "$@"; do seeds+=("$extra"); done
# ASan holds freed memory back for reuse checks, 256 MB of it by default,
# which the 512 MB limit would count against the tool; a smaller hold keeps
# that limit about what the tool itself uses.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
status=0
for target in "${targets[@]}"; do
  case $target in
    fuzz_rewrite | fuzz_command | fuzz_structured) build "$target" ;;
    *) echo "unknown target $target"; exit 2 ;;
  esac
  if [ -n "${FUZZ_RUNS:-}" ]; then
    (cd "$work" && ASAN_OPTIONS="$ASAN_OPTIONS:hard_rss_limit_mb=512" "./$target-smoke" "$FUZZ_RUNS" \
      "${FUZZ_SEED:-1}" "$here/pdf.dict" "$work/$target-last-input" "${seeds[@]}" \
      >"$work/$target.out" 2>"$work/$target.log") || status=$?
    echo "$target:"
    cat "$work/$target.out"
    [ $status = 0 ] || { tail -40 "$work/$target.log"; echo "input: $work/$target-last-input"; exit $status; }
    continue
  fi
  mkdir -p "$work/found-$target"
  # The command prints its warnings on stderr; -close_fd_mask=2 silences
  # them, not libFuzzer's own reports.
  quiet=()
  [ "$target" = fuzz_command ] && quiet=(-close_fd_mask=2)
  (cd "$work" && "./$target" -max_total_time=$((seconds / ${#targets[@]})) -timeout="${FUZZ_TIMEOUT:-2}" -rss_limit_mb=512 \
    -max_len="$max_len" -dict="$here/pdf.dict" -print_final_stats=1 "${quiet[@]}" \
    -artifact_prefix="$work/$target-" "found-$target" "${seeds[@]}" 2>"$work/$target.log") || status=$?
  echo "$target:"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/$target.log" || true
  [ $status = 0 ] || { tail -40 "$work/$target.log"; exit $status; }
done
exit $status
