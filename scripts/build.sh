#!/usr/bin/env bash
# Builds every target: dist/linux (the tool), dist/win32 (release) and dist/win64,
# and build/linux32, the tool for i386 that the tests run under qemu-i386.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

configure() {  # configure BUILD_DIR [CMAKE ARGS...]
  local dir=$1; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
}

configure build/linux -DCMAKE_BUILD_TYPE=Release
configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
configure build/linux32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
for dir in build/linux build/linux32 build/win32 build/win64; do
  cmake --build "$dir" -j "$jobs" >/dev/null || cmake --build "$dir" -j 1
done
echo "built: dist/linux/quorvel, dist/win32/{quorvel-gui.exe,quorvel.exe}, dist/win64/{quorvel-gui.exe,quorvel.exe}"
