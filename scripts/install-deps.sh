#!/usr/bin/env bash
# Installs what building and testing need on Debian (as root, or through sudo).
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake make g++ python3 git file
  # Windows builds: mingw-w64 compilers (posix threads), zlib for Windows, llvm-rc
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev llvm-14
  # Encrypted PDFs: libgcrypt (static for Windows)
  libgcrypt20-dev libgcrypt-mingw-w64-dev
  # Running Windows programs: Wine on a virtual display, fonts, screenshots
  wine64 xvfb xauth fonts-wine x11-utils imagemagick
  # The release: installer compiler
  nsis
  # The tool: zlib, unit tests, fuzzing, outside oracles, benchmark timing
  zlib1g-dev googletest libgtest-dev clang libclang-rt-14-dev qpdf poppler-utils mupdf-tools time
  # The tool built for i386 and its tests run under qemu's user-mode emulator
  g++-multilib lib32z1-dev qemu-user
  # Real-world PDFs that Debian packages install, for the tool's oracle tests
  libtasn1-doc shared-mime-info r-doc-pdf gnuplot-doc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
