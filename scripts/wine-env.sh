# Sourced by the scripts that run Windows programs: a display and a Wine prefix.
# Honours an existing DISPLAY and WINEPREFIX; otherwise starts a virtual display
# and makes a fresh prefix in a temp folder (both go away with the caller).

export PATH="$PATH:/usr/lib/wine"
# wine64 loads x86_64 programs; wine (from wine32) loads i686 ones, in a 64-bit
# prefix beside the x86_64 ones or alone in a 32-bit prefix (WINEARCH=win32).
WINE64=${WINE64:-$(command -v wine64)}
WINE32=${WINE32:-$(command -v wine)}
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

# The loader for a program's machine, read from its PE header: i686 or x86_64.
quorvel_wine_for() {  # quorvel_wine_for PROGRAM.exe
    if [ "$(quorvel_pe_machine "$1")" = 014c ]; then echo "$WINE32"; else echo "$WINE64"; fi
}
quorvel_pe_machine() {  # the COFF machine field in hex: 014c for i386, 8664 for x86_64
    local at
    at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    [ -n "$at" ] && od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
}
# The loader of the prefix's own programs (wineboot, reg).
quorvel_prefix_wine() {
    if [ "${WINEARCH:-}" = win32 ]; then echo "$WINE32"; else echo "$WINE64"; fi
}

# Why this machine cannot run i686 Windows programs, or nothing when it can.
# Their loader is an i386 Linux program, so the kernel must run 32-bit code.
quorvel_why_no_wine32() {
    if [ -z "$WINE32" ]; then
        echo "Wine cannot run i686 programs here: wine32 is not installed (scripts/install-deps.sh installs it)"
    elif ! "$WINE32" --version >/dev/null 2>&1; then
        echo "Wine cannot run i686 programs here: its loader for them is a 32-bit Linux program, which this kernel does not run"
    fi
}
# Why the i686 test suites do not run here, or nothing when they do. They run
# wherever Wine runs i686 programs; QUORVEL_SKIP_I686=1 leaves them out for a
# quicker run.
quorvel_why_no_i686_tests() {
    if [ "${QUORVEL_SKIP_I686:-}" = 1 ]; then
        echo "the i686 Windows suites were left out (QUORVEL_SKIP_I686=1)"
        return
    fi
    quorvel_why_no_wine32
}
# Exit code of a test that did not run here; ctest reports it as skipped.
QUORVEL_SKIPPED=77
# Leaves the calling test as skipped, saying why, when PROGRAM cannot run here.
quorvel_skip_unless_runnable() {  # quorvel_skip_unless_runnable PROGRAM.exe
    local why
    [ "$(quorvel_pe_machine "$1")" = 014c ] || return 0
    why=$(quorvel_why_no_i686_tests)
    [ -n "$why" ] || return 0
    echo "skipped: $why"
    exit $QUORVEL_SKIPPED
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
    "$(quorvel_prefix_wine)" wineboot -i >/dev/null 2>&1 || true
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
    "$(quorvel_prefix_wine)" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$QUORVEL_DPI" /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
}
