# Shared by the oracle scripts: outside tools judge what quorvel wrote.
set -u
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass; else fail "$what"; fi
}

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
mutool_pages() { mutool info "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }

# The most pages that a repairing reader finds in a file, 0 when none can.
reader_pages() {
  local a b
  a=$(pages "$1"); b=$(mutool_pages "$1")
  a=${a:-0}; b=${b:-0}
  echo $((a > b ? a : b))
}

qpdf_accepts() { qpdf --check "$1" >/dev/null 2>&1; }
not() { ! "$@"; }
# Whether qpdf finds objects stored inside object streams.
qpdf_lists_compressed() { qpdf --show-xref "$1" 2>/dev/null | grep -q ": compressed;"; }

render() { # render PDF DIR: poppler's page images, one file per page
  rm -rf "$2" && mkdir -p "$2" && pdftoppm -r 30 "$1" "$2/p" 2>/dev/null
}

# Every page drawn pixel for pixel alike, and as many pages.
same_images() { # same_images DIR_A DIR_B
  local a n=0
  for a in "$1"/p-*; do
    [ -e "$a" ] || return 1
    cmp -s "$a" "$2/${a##*/}" || { echo "  page image differs: ${a##*/}"; return 1; }
    n=$((n + 1))
  done
  [ "$n" -eq "$(ls "$2" | wc -l)" ]
}

same_pixels() { # same_pixels A.pdf B.pdf SCRATCH
  render "$1" "$3/a" && render "$2" "$3/b" && same_images "$3/a" "$3/b"
}

finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

need_tools() {
  local t
  for t in qpdf pdfinfo pdftoppm mutool; do
    command -v "$t" >/dev/null || { echo "missing $t (qpdf, poppler-utils, mupdf-tools)"; exit 1; }
  done
}
