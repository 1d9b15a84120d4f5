#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test: the tool's
# native tests (64-bit, then i386 under qemu-i386), then the window tests under
# Wine (one prefix and display for all).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

. scripts/wine-env.sh
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix

passed=0 failed=0
run_ctest() {  # run_ctest BUILD_DIR
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure --timeout 900 2>&1 | tee "$log"
  local summary
  summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  local total bad
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
  if [ -z "$summary" ]; then failed=$((failed + 1)); else
    passed=$((passed + total - bad)); failed=$((failed + bad)); fi
  rm -f "$log"
}

run_ctest build/linux
run_ctest build/linux32
run_ctest build/win64

# The release (archive and installer) has its own script; its last line is "N passed, M failed".
if [ -f tests/release/test.sh ]; then
  log=$(mktemp)
  bash tests/release/test.sh 2>&1 | tee "$log"
  line=$(tail -1 "$log")
  rm -f "$log"
  if [[ $line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1])); failed=$((failed + BASH_REMATCH[2]))
  else
    failed=$((failed + 1))
  fi
fi

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
