#!/usr/bin/env bash
# Takes the README's screenshots of the main window:
#   scripts/screenshot.sh        docs/main-window.png, at 96 dpi
#   scripts/screenshot.sh 192    docs/main-window-192dpi.png, as on a 200 % screen
set -euo pipefail
cd "$(dirname "$0")/.."
dpi=${1:-96}
[ -f dist/win64/quorvel-gui.exe ] || bash scripts/build.sh >/dev/null
unset WINEPREFIX
export QUORVEL_DPI=$dpi
. scripts/wine-env.sh
unset DISPLAY
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix
quorvel_set_dpi
name=docs/main-window.png
[ "$dpi" = 96 ] || name=docs/main-window-${dpi}dpi.png
width=$((560 * dpi / 96)) height=$((200 * dpi / 96))
mkdir -p docs
"$WINE64" explorer /desktop=quorvel,${width}x${height} dist/win64/quorvel-gui.exe &
sleep 15
import -window root -crop ${width}x${height}+0+0 "$name"
wineserver -k 2>/dev/null || true
echo "$name"
