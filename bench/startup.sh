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

gui=$(winepath -w dist/win64/quorvel-gui.exe 2>/dev/null || "$WINE64" winepath -w dist/win64/quorvel-gui.exe)
bare=$("$WINE64" winepath -w build/win64/bench/bare-dialog.exe)
"$WINE64" build/win64/bench/startup-probe.exe 3 "$gui" "$bare" >/dev/null  # warm the caches
out=$("$WINE64" build/win64/bench/startup-probe.exe "$rounds" "$gui" "$bare" | tr -d '\r')
gui_ms=$(sed -n 1p <<<"$out" | awk '{print $NF}')
bare_ms=$(sed -n 2p <<<"$out" | awk '{print $NF}')
echo "start to visible window, median of $rounds (x86_64 build under Wine):"
echo "  quorvel-gui.exe  ${gui_ms} ms"
echo "  bare dialog      ${bare_ms} ms"
echo "  ratio            $(awk "BEGIN{printf \"%.3f\", $gui_ms/$bare_ms}")"
