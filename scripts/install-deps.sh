#!/usr/bin/env bash
# Installs what building and testing need on Debian (as root, or through sudo).
# Does nothing when everything is there already.
set -euo pipefail

packages=(
  cmake make g++ python3 git file
  # Windows builds: mingw-w64 compilers (posix threads), zlib for Windows, llvm-rc
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev llvm-14
  # Encrypted PDFs: libgcrypt for the Linux tool (Windows has its own)
  libgcrypt20-dev
  # Running Windows programs: Wine on a virtual display, fonts, screenshots;
  # wine32 runs the i686 build, the one users get, in the same prefix
  wine64 wine32:i386 xvfb xauth fonts-wine x11-utils imagemagick
  # The release: installer compiler
  nsis
  # The tool: zlib, unit tests, fuzzing, outside oracles, benchmark timing
  zlib1g-dev googletest libgtest-dev clang libclang-rt-14-dev qpdf poppler-utils mupdf-tools time
  # The tool built for i386 and its tests run under qemu's user-mode emulator
  g++-multilib lib32z1-dev qemu-user
  # Real-world PDFs that Debian packages install, for the tool's oracle tests
  libtasn1-doc shared-mime-info r-doc-pdf gnuplot-doc
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# The i386 build links libgcrypt too. Its runtime installs beside the host's
# through multiarch, but its development files cannot, so they are unpacked
# into a folder of their own that cmake/linux-i386.cmake looks in.
i386_root=/opt/quorvel-i386
install_i386_crypto() {
  [ -f "$i386_root/.complete" ] && return
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends libgcrypt20:i386 libgpg-error0:i386 >/dev/null
  local debs
  debs=$(mktemp -d)
  chmod 755 "$debs"  # apt fetches as its own user
  (cd "$debs" && apt-get download libgcrypt20-dev:i386 libgpg-error-dev:i386 >/dev/null)
  $sudo mkdir -p "$i386_root"
  for deb in "$debs"/*.deb; do $sudo dpkg -x "$deb" "$i386_root"; done
  # The development link points at the runtime, which lives in the system's folder.
  $sudo ln -sf /usr/lib/i386-linux-gnu/libgcrypt.so.20 "$i386_root/usr/lib/i386-linux-gnu/libgcrypt.so"
  $sudo ln -sf /lib/i386-linux-gnu/libgpg-error.so.0 "$i386_root/usr/lib/i386-linux-gnu/libgpg-error.so"
  rm -rf "$debs"
  $sudo touch "$i386_root/.complete"
}

# wine32 and the i386 libraries come from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
install_i386_crypto
