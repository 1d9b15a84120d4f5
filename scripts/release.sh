#!/usr/bin/env bash
# Builds the Windows release from the version in CMakeLists.txt:
#   dist/quorvel-<version>-win32.zip      the i686 exes, README.txt and licenses\
#   dist/quorvel-<version>-win64.zip      the same with the x86_64 tool, for 64-bit
#                                         Windows (the desktop program stays i686)
#   dist/quorvel-<version>-setup.exe      an installer around the win32 files that puts
#                                         the x86_64 tool in on 64-bit Windows
#   build/release/quorvel-<version>-setup-x64.exe
#                                         the same installer around the x86_64 exes,
#                                         which a 64-bit-only Wine can run
# The same sources give the same bytes: every file time is SOURCE_DATE_EPOCH
# (default: the last commit's time) and the archive's order is fixed.
# With --no-build it packages the exes already in dist/win32 and dist/win64.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != --no-build ]; then bash scripts/build.sh; fi

version=$(sed -nE 's/^project\(quorvel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then echo "release.sh: no version in CMakeLists.txt" >&2; exit 1; fi
IFS=. read -r v1 v2 v3 v4 <<<"$version"
version4=$v1.${v2:-0}.${v3:-0}.${v4:-0}
copyright=$(sed -nE 's/.*VALUE "LegalCopyright", "([^"]*)".*/\1/p' res/quorvel.rc)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "release.sh: no git history here; set SOURCE_DATE_EPOCH" >&2; exit 1
  fi
fi
export SOURCE_DATE_EPOCH

work=build/release
rm -rf "$work"
mkdir -p "$work" dist

stage() {  # stage GUI_DIR TOOL_DIR DEST: the files a user gets, text with Windows line ends
  local gui=$1 tool=$2 dest=$3 f
  mkdir -p "$dest/licenses"
  cp "$gui/quorvel-gui.exe" "$tool/quorvel.exe" "$dest/"
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' docs/windows-readme.txt >"$dest/README.txt"
  for f in docs/licenses/*.txt; do sed 's/$/\r/' "$f" >"$dest/licenses/${f##*/}"; done
  chmod -R u=rwX,go=rX "$dest"
  find "$dest" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

installer() {  # installer STAGE OUTFILE [MAKENSIS ARGS...]
  local stage=$1 out=$2
  shift 2
  makensis -V2 -WX -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION4=$version4" "-DCOPYRIGHT=$copyright" \
    "-DSTAGE=$PWD/$stage" "-DICON=$PWD/res/app.ico" "-DOUTFILE=$PWD/$out" \
    "-DTOOL64=$PWD/$work/tool64/quorvel.exe" \
    "$@" scripts/installer.nsi
}

stage dist/win32 dist/win32 "$work/win32"
stage dist/win32 dist/win64 "$work/win64"
# The x64 installer is for testing under a 64-bit-only Wine; staged with the
# i686 tool, it shows by installing the x86_64 one that it picks by Windows.
stage dist/win64 dist/win32 "$work/x64"
# The installers keep each file's time, so the x86_64 tool gets the same date.
mkdir -p "$work/tool64"
cp dist/win64/quorvel.exe "$work/tool64/"
chmod u=rwX,go=rX "$work/tool64/quorvel.exe"
touch -d "@$SOURCE_DATE_EPOCH" "$work/tool64/quorvel.exe"

# Entries sorted by name, stored as from MS-DOS with no permissions, dated
# SOURCE_DATE_EPOCH in UTC (the format starts in 1980): nothing of the host shows.
archive() {  # archive STAGE ZIP
python3 - "$1" "$2" "quorvel-$version" <<'EOF'
import os, sys, time, zipfile
src, out, top = sys.argv[1:]
when = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
names = sorted(os.path.relpath(os.path.join(folder, f), src).replace(os.sep, "/")
               for folder, _, files in os.walk(src) for f in files)
with zipfile.ZipFile(out + ".tmp", "w") as archive:
    for name in names:
        info = zipfile.ZipInfo(top + "/" + name, when)
        info.create_system = 0
        info.external_attr = 0
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(src, name), "rb") as f:
            archive.writestr(info, f.read(), compresslevel=9)
os.replace(out + ".tmp", out)
EOF
}
archive "$work/win32" "dist/quorvel-$version-win32.zip"
archive "$work/win64" "dist/quorvel-$version-win64.zip"

installer "$work/win32" "dist/quorvel-$version-setup.exe"
installer "$work/x64" "$work/quorvel-$version-setup-x64.exe" -DX64

echo "released: dist/quorvel-$version-win32.zip, dist/quorvel-$version-win64.zip, dist/quorvel-$version-setup.exe," \
  "$work/quorvel-$version-setup-x64.exe"
