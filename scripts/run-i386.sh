#!/bin/sh
# Runs an i386 Linux program: directly where the kernel runs 32-bit code,
# through qemu's user-mode emulator where it does not.
#   scripts/run-i386.sh PROGRAM [ARGS...]
# The i386 dynamic loader is the probe: it runs only where the program would.
if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    exec "$@"
fi
if ! command -v qemu-i386 >/dev/null; then
    echo "run-i386.sh: this kernel does not run 32-bit programs and qemu-i386 is not installed" >&2
    exit 127
fi
exec qemu-i386 "$@"
