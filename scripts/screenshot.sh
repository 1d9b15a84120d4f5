#!/usr/bin/env bash
# Takes the README's screenshot of the main window: docs/main-window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist/win64/quorvel-gui.exe ] || bash scripts/build.sh >/dev/null
. scripts/wine-env.sh
unset DISPLAY
trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix
mkdir -p docs
"$WINE64" explorer /desktop=quorvel,560x200 dist/win64/quorvel-gui.exe &
sleep 6
import -window root -crop 560x200+0+0 docs/main-window.png
wineserver -k 2>/dev/null || true
echo "docs/main-window.png"
