#!/usr/bin/env bash
# Start-up and size of the dialog program, against a bare Win32 dialog built the
# same way (the floor), measured in one run under Wine on this machine.
#   bench/startup.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-21}
bash scripts/build.sh >/dev/null
. scripts/wine-env.sh
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix

size=$(stat -c %s dist/win32/quorvel-gui.exe)
echo "release exe dist/win32/quorvel-gui.exe: $size bytes ($((size / 1024)) KiB, $(awk "BEGIN{printf \"%.2f\", $size/262144}") of the 256 KiB budget)"

win() { "$WINE64" winepath -w "$1"; }
gui=$(win dist/win64/quorvel-gui.exe)
bare=$(win build/win64/bench/bare-dialog.exe)
themed=$(win build/win64/bench/bare-dialog-themed.exe)
probe=build/win64/bench/startup-probe.exe
"$WINE64" $probe 3 "$gui" "$bare" "$themed" >/dev/null  # warm the caches
out=$("$WINE64" $probe "$rounds" "$gui" "$bare" "$themed" | tr -d '\r')
ms() { sed -n "$1p" <<<"$out" | awk '{print $NF}'; }
gui_ms=$(ms 1) bare_ms=$(ms 2) themed_ms=$(ms 3)
ratio() { awk "BEGIN{printf \"%.3f\", $1/$2}"; }
echo "start to visible window, median of $rounds rounds (x86_64 build under Wine):"
echo "  quorvel-gui.exe                       ${gui_ms} ms"
echo "  bare dialog                           ${bare_ms} ms   ratio $(ratio "$gui_ms" "$bare_ms")"
echo "  bare dialog with themed controls      ${themed_ms} ms   ratio $(ratio "$gui_ms" "$themed_ms")"
