#!/usr/bin/env bash
# Runs one Windows program under Wine and returns its exit code:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# With QUORVEL_DPI set it runs in a prefix of its own at that dpi, so that a
# shared prefix stays at 96. An i686 program that Wine cannot run here (see
# quorvel_why_no_i686_tests) exits with 77, which the tests report as skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${QUORVEL_DPI:-}" ]; then unset WINEPREFIX; fi
. "$here/wine-env.sh"
quorvel_skip_unless_runnable "$1"
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix
quorvel_set_dpi
status=0
"$(quorvel_wine_for "$1")" "$@" || status=$?
wineserver -w 2>/dev/null || true
exit $status
