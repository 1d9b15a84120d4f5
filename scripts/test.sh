#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test: the tool's
# native tests (64-bit, then i386: directly where the kernel runs 32-bit code,
# else under qemu-i386), then the Windows tests under Wine on the i686 build and
# on the x86_64 one (one prefix and display for all), then the release tests.
# The last line is "N passed, M failed, K skipped"; a skipped test said why.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

. scripts/wine-env.sh
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix

passed=0 failed=0 skipped=0 reasons=()
run_ctest() {  # run_ctest BUILD_DIR
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure --timeout 900 2>&1 | tee "$log"
  local summary
  summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  local total bad skip
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
  # ctest counts a skipped test among the passed ones and lists it as "(Skipped)".
  skip=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$log")
  if [ -z "$summary" ]; then failed=$((failed + 1)); else
    passed=$((passed + total - bad - skip)); failed=$((failed + bad)); skipped=$((skipped + skip)); fi
  # ctest does not show a skipped test's output; its reason is in the test log.
  [ "$skip" -eq 0 ] || note_reasons "$1" < "$1/Testing/Temporary/LastTest.log"
  rm -f "$log"
}
note_reasons() {  # note_reasons WHERE < LOG: remembers each "skipped: ..." line once
  local line
  while IFS= read -r line; do reasons+=("$1: ${line#skipped: }"); done < <(grep -E '^skipped: ' | sort -u)
}

run_ctest build/linux
if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "build/linux32: the i386 tool runs directly"
else
  echo "build/linux32: the i386 tool runs under qemu-i386 (this kernel does not run 32-bit programs)"
fi
run_ctest build/linux32
run_ctest build/win32
run_ctest build/win64

# The release (archive and installers) has its own script; its last line is
# "N passed, M failed, K skipped".
if [ -f tests/release/test.sh ]; then
  log=$(mktemp)
  bash tests/release/test.sh 2>&1 | tee "$log"
  line=$(tail -1 "$log")
  if [[ $line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed(,\ ([0-9]+)\ skipped)?$ ]]; then
    passed=$((passed + BASH_REMATCH[1])); failed=$((failed + BASH_REMATCH[2]))
    skipped=$((skipped + ${BASH_REMATCH[4]:-0}))
  else
    failed=$((failed + 1))
  fi
  note_reasons tests/release < "$log"
  rm -f "$log"
fi

echo
for reason in "${reasons[@]}"; do echo "skipped in $reason"; done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
