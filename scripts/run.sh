#!/usr/bin/env bash
# Builds everything and starts quorvel-gui.exe under Wine, with the real tool beside it.
# On a display: the window opens there. Without one: the program runs on a virtual
# display and a screenshot is saved to dist/screenshot.png. QUORVEL_DPI=144 or 192
# starts it as on a screen of that dpi (in a Wine prefix of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${QUORVEL_DPI:-}" ]; then unset WINEPREFIX; fi
. scripts/wine-env.sh

# The release's i686 program where Wine here runs it, else the x86_64 build.
program=dist/win32/quorvel-gui.exe
[ -z "$(quorvel_why_no_wine32)" ] || program=dist/win64/quorvel-gui.exe
wine=$(quorvel_wine_for "$program")

if [ -n "${DISPLAY:-}" ]; then
  if [ -z "${QUORVEL_DPI:-}" ]; then export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}; else trap quorvel_cleanup_wine EXIT; fi
  quorvel_start_prefix
  quorvel_set_dpi
  [ -n "${QUORVEL_DPI:-}" ] && { "$wine" "$program"; exit; }
  exec "$wine" "$program"
fi

trap quorvel_cleanup_wine EXIT
quorvel_start_display
quorvel_start_prefix
quorvel_set_dpi
"$WINE64" explorer /desktop=quorvel,640x360 "$program" &
sleep 6
import -window root -crop 640x360+0+0 dist/screenshot.png
echo "No display: quorvel-gui.exe ran on a virtual one; screenshot saved to $(pwd)/dist/screenshot.png"
wineserver -k 2>/dev/null || true
