#!/usr/bin/env bash
# Runs one Windows program under Wine and returns its exit code:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix
status=0
"$WINE64" "$@" || status=$?
wineserver -w 2>/dev/null || true
exit $status
