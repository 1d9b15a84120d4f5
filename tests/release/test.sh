#!/usr/bin/env bash
# The Windows release: builds it, checks the archive and the 32-bit installer as
# files, installs, starts and removes the 64-bit installer under Wine, installs
# the 32-bit one into a 32-bit prefix as on 32-bit Windows, and builds
# everything a second time in another folder to compare the bytes.
# The last line is "N passed, M failed, K skipped"; what could not run here
# (i686 programs where the kernel refuses 32-bit code) is skipped, saying why.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
inspect=(python3 "$root/tests/release/inspect.py")

passed=0 failed=0 skipped=0
skip() {  # skip REASON NAME...
  local name
  echo "skipped: $1"
  for name in "${@:2}"; do skipped=$((skipped + 1)); echo "skip $name"; done
}
check() {  # check NAME COMMAND...
  local out
  if out=$("${@:2}" 2>&1); then
    passed=$((passed + 1)); echo "ok   $1"
  else
    failed=$((failed + 1)); echo "FAIL $1"; [ -z "$out" ] || sed 's/^/     /' <<<"$out"
  fi
}
finish() { echo "$passed passed, $failed failed, $skipped skipped"; [ "$failed" -eq 0 ]; exit; }

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
version=$(sed -nE 's/^project\(quorvel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
zip=dist/quorvel-$version-win32.zip
zip64=dist/quorvel-$version-win64.zip
setup=dist/quorvel-$version-setup.exe
setup64=build/release/quorvel-$version-setup-x64.exe
tmp=$(mktemp -d /tmp/quorvel-release.XXXXXX)

. scripts/wine-env.sh
cleanup() {
  [ -z "${second:-}" ] || kill "$second" 2>/dev/null
  [ ! -d "$tmp/prefix32" ] || WINEPREFIX=$tmp/prefix32 wineserver -k 2>/dev/null
  quorvel_cleanup_wine; rm -rf "$tmp"
}
trap cleanup EXIT
# Shortcuts made under Wine would otherwise become menu entries on this desktop.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

check "release.sh builds the archive and both installers" bash scripts/release.sh
[ "$failed" -eq 0 ] || finish

# --- the same sources, a second time, in another folder (built while Wine runs) ---
copy=$tmp/clean-copy
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
(
  cd "$copy" &&
  cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake &&
  cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake &&
  cmake --build build/win32 -j "$(nproc)" --target quorvel-gui quorvel &&
  cmake --build build/win64 -j "$(nproc)" --target quorvel-gui quorvel &&
  bash scripts/release.sh --no-build
) >"$tmp/second.log" 2>&1 &
second=$!

# --- the archive ---
release_files=(README.txt licenses/gcc-runtime-exception.txt
  licenses/mingw-w64.txt licenses/zlib.txt quorvel-gui.exe quorvel.exe)
expected_names() { printf "quorvel-$version/%s\n" "${release_files[@]}"; }
check "archive lists the exes, README.txt and licences in one folder, in order" \
  diff <(expected_names) <("${inspect[@]}" zip-names "$zip")
check "archive: the i686 exes as built, dated SOURCE_DATE_EPOCH, CRLF text, version filled in" \
  "${inspect[@]}" zip-check "$zip" "$version" dist/win32/quorvel-gui.exe dist/win32/quorvel.exe
check "64-bit Windows archive lists the same names" diff <(expected_names) <("${inspect[@]}" zip-names "$zip64")
check "64-bit Windows archive: the i686 desktop program beside the x86_64 tool" \
  "${inspect[@]}" zip-check "$zip64" "$version" dist/win32/quorvel-gui.exe dist/win64/quorvel.exe
check "README.txt says which archive to take" grep -q "quorvel-$version-win64.zip on 64-bit Windows" \
  <(python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
    "$zip" "quorvel-$version/README.txt" | tr -d '\r')

# --- the 32-bit installer, as a file ---
check "setup.exe is a 32-bit GUI program" grep -q "PE32 executable (GUI) Intel 80386" <(file -b "$setup")
check "setup.exe holds both i686 exes and the x86_64 tool" "${inspect[@]}" setup-holds "$setup" \
  dist/win32/quorvel-gui.exe dist/win32/quorvel.exe dist/win64/quorvel.exe
check "setup.exe carries the version" \
  diff <(printf '%s\n' "$version.0.0.0" | cut -d. -f1-4; echo "$version") <("${inspect[@]}" version "$setup")
check "setup.exe asks for no elevation" grep -q 'level="asInvoker"' <(strings -a "$setup")

# --- the 64-bit installer under Wine ---
quorvel_start_display
quorvel_start_prefix
quorvel_hold_server
wine() { "$WINE64" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\quorvel'
# No blank in it: Wine would quote the /D argument, which the installer then ignores.
inst=$tmp/programs/quorvel
for programs in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs; do
  case $programs in */users/Public/*) ;; *) break ;; esac
done
shortcut=$programs/quorvel.lnk

wine "$setup64" /S "/D=$(winpath "$inst")" >/dev/null 2>&1
installed_names() {  # installed_names [FOLDER]
  (cd "${1:-$inst}" && find . -type f | sed 's|^\./||' | sort)
}
check "silent install puts the archive's files and the uninstaller in the folder" \
  diff <(printf '%s\n' "${release_files[@]}" uninstall.exe | sort) <(installed_names)
installed_x64() { cmp "$inst/quorvel-gui.exe" dist/win64/quorvel-gui.exe && cmp "$inst/quorvel.exe" dist/win64/quorvel.exe; }
# Its staged tool is the i686 one, so an x86_64 quorvel.exe shows the installer chose it.
check "installed exes are the x86_64 build: the installer picks the 64-bit tool" installed_x64
check "Start-menu shortcut points at quorvel-gui.exe" grep -qxF "$(winpath "$inst")\\quorvel-gui.exe" \
  <(strings -a "$shortcut")

registry_entry() {  # the values Apps & features shows, "name value" a line
  wine reg query "$key" 2>/dev/null | tr -d '\r' | awk 'NF >= 3 { v = $3; for (i = 4; i <= NF; i++) v = v " " $i; print $1, v }' | sort
}
expected_entry() {
  local dir
  dir=$(winpath "$inst")
  sort <<EOF
DisplayIcon $dir\\quorvel-gui.exe,0
DisplayName quorvel
DisplayVersion $version
EstimatedSize $(registry_entry | awk '$1 == "EstimatedSize" { print $2 }')
InstallLocation $dir
NoModify 0x1
NoRepair 0x1
Publisher quorvel
QuietUninstallString "$dir\\uninstall.exe" /S
UninstallString "$dir\\uninstall.exe"
EOF
}
check "Apps & features entry under HKCU" diff <(expected_entry) <(registry_entry)

# The dialog's X window: its caption is the program's name.
window_shown() {
  local id
  for _ in $(seq 150); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"quorvel": \("quorvel-gui.exe"/ { print $1; exit }')
    if [ -n "$id" ] && xwininfo -id "$id" | grep -q "IsViewable"; then return 0; fi
    sleep 0.2
  done
  echo "no visible window captioned quorvel"; return 1
}
wine "$inst/quorvel-gui.exe" >/dev/null 2>&1 &
gui=$!
check "installed quorvel-gui.exe starts and shows its window" window_shown
# Closed as a user would (WM_CLOSE), so that the uninstaller finds no file in use.
wine taskkill /im quorvel-gui.exe >/dev/null 2>&1
for _ in $(seq 50); do kill -0 "$gui" 2>/dev/null || break; sleep 0.2; done
kill -9 "$gui" 2>/dev/null; wait "$gui" 2>/dev/null

# The uninstaller copies itself to a temp folder and returns at once; the copy does the work.
installed=no
if [ -e "$inst/uninstall.exe" ] && [ -e "$shortcut" ] && wine reg query "$key" >/dev/null 2>&1; then installed=yes; fi
wine "$inst/uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 150); do [ -e "$inst" ] || break; sleep 0.2; done
was_installed() { [ "$installed" = yes ] || { echo "nothing was installed"; return 1; }; }
removed() { was_installed && [ ! -e "$1" ]; }
entry_removed() { was_installed && ! wine reg query "$key" >/dev/null 2>&1; }
check "silent uninstall removes the folder" removed "$inst"
check "silent uninstall removes the shortcut" removed "$shortcut"
check "silent uninstall removes the Apps & features entry" entry_removed

# --- the 32-bit installer in a 32-bit prefix, as on 32-bit Windows ---
checks32=("32-bit prefix: silent install puts the archive's files and the uninstaller in the folder"
  "32-bit prefix: installed exes are the i686 build: the installer picks the 32-bit tool"
  "32-bit prefix: the installed tool runs"
  "32-bit prefix: silent uninstall removes the folder")
why32=$(quorvel_why_no_i686_tests)
if [ -n "$why32" ]; then
  skip "the 32-bit installer: $why32" "${checks32[@]}"
else
  wine32() { WINEPREFIX=$tmp/prefix32 WINEARCH=win32 "$WINE32" "$@"; }
  (export WINEPREFIX=$tmp/prefix32 WINEARCH=win32; quorvel_start_prefix; quorvel_hold_server)
  inst32=$tmp/programs32/quorvel
  wine32 "$setup" /S "/D=$(winpath "$inst32")" >/dev/null 2>&1
  check "${checks32[0]}" diff <(printf '%s\n' "${release_files[@]}" uninstall.exe | sort) <(installed_names "$inst32")
  installed_i686() { cmp "$inst32/quorvel-gui.exe" dist/win32/quorvel-gui.exe && cmp "$inst32/quorvel.exe" dist/win32/quorvel.exe; }
  check "${checks32[1]}" installed_i686
  check "${checks32[2]}" grep -q "^quorvel $version" <(wine32 "$inst32/quorvel.exe" --version </dev/null 2>&1 | tr -d '\r')
  wine32 "$inst32/uninstall.exe" /S >/dev/null 2>&1
  for _ in $(seq 150); do [ -e "$inst32" ] || break; sleep 0.2; done
  check "${checks32[3]}" test ! -e "$inst32"
  # The server held for this prefix would outlive the test and keep its output open.
  WINEPREFIX=$tmp/prefix32 wineserver -k 2>/dev/null || true
fi

# --- the second build ---
wait "$second"
second_status=$?
second_release() { [ "$second_status" -eq 0 ] || { tail -20 "$tmp/second.log"; return 1; }; }
check "a second build in another folder" second_release
same_bytes() {
  local f bad=0
  for f in "$@"; do cmp "$f" "$copy/$f" || bad=1; done
  return $bad
}
check "exes byte-identical across the two builds" \
  same_bytes dist/win32/quorvel-gui.exe dist/win32/quorvel.exe dist/win64/quorvel-gui.exe dist/win64/quorvel.exe
check "archives and installers byte-identical across the two builds" same_bytes "$zip" "$zip64" "$setup" "$setup64"

finish
