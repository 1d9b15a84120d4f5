# Sourced by the scripts that run Windows programs: a display and a Wine prefix.
# Honours an existing DISPLAY and WINEPREFIX; otherwise starts a virtual display
# and makes a fresh prefix in a temp folder (both go away with the caller).

export PATH="$PATH:/usr/lib/wine"
WINE64=${WINE64:-$(command -v wine64)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}

quorvel_cleanup_wine() {
    if [ -n "${QUORVEL_HELD_SERVER:-}" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "${QUORVEL_OWN_PREFIX:-}" ]; then
        WINEPREFIX=$QUORVEL_OWN_PREFIX wineserver -k 2>/dev/null || true
        rm -rf "$QUORVEL_OWN_PREFIX"
    fi
    if [ -n "${QUORVEL_XVFB_PID:-}" ]; then kill "$QUORVEL_XVFB_PID" 2>/dev/null || true; fi
}

quorvel_start_display() {
    if [ -n "${DISPLAY:-}" ]; then return; fi
    local n
    for n in $(seq 90 130); do
        if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then break; fi
    done
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    QUORVEL_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    QUORVEL_VIRTUAL_DISPLAY=1
}

quorvel_start_prefix() {
    if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ]; then return; fi
    if [ -z "${WINEPREFIX:-}" ]; then
        QUORVEL_OWN_PREFIX=$(mktemp -d /tmp/quorvel-wine.XXXXXX)
        export WINEPREFIX=$QUORVEL_OWN_PREFIX
    fi
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    # Debian's Wine finds no font of its own for the caption buttons and draws
    # the close box as a letter; the symbol font in the prefix mends that.
    local marlett=/usr/share/wine/fonts/marlett.ttf fonts=$WINEPREFIX/drive_c/windows/Fonts
    if [ -f "$marlett" ] && [ -d "$fonts" ]; then cp "$marlett" "$fonts/"; fi
}

# A prefix's server quits 3 s after its last program ends, and a program that
# connects just as it quits dies with "wine client error ... Connection reset
# by peer". A script that starts hundreds of programs one after another keeps
# one server for its whole run instead (stopped again by quorvel_cleanup_wine).
quorvel_hold_server() {
    wineserver -w 2>/dev/null || true
    wineserver -p 2>/dev/null && QUORVEL_HELD_SERVER=1
    return 0
}

# The system dpi that Wine reports to programs, from QUORVEL_DPI (96 when unset):
# Wine takes it from the LogPixels value, as the display settings would set it.
quorvel_set_dpi() {
    [ -n "${QUORVEL_DPI:-}" ] || return 0
    "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$QUORVEL_DPI" /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
}
