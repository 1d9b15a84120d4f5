#!/bin/bash
# Real-world PDFs that Debian packages install, and copies of them that this
# script damages itself. Usage: oracle_debian.sh QUORVEL WORK_DIR
. "$(dirname "$0")/oracle_lib.sh"
quorvel=$1 work=$2
need_tools
rm -rf "$work" && mkdir -p "$work"

# package:file; the first three also get damaged copies.
files="libtasn1-doc:/usr/share/doc/libtasn1-doc/libtasn1.pdf
shared-mime-info:/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf
r-doc-pdf:/usr/share/R/doc/manual/R-intro.pdf
gnuplot-doc:/usr/share/doc/gnuplot/gnuplot.pdf"

convert() { # convert IN OUT: quorvel must succeed and qpdf accept the copy
  "$quorvel" "$1" output "$2" 2>"$2.err" || { fail "$(basename "$1"): exit $? $(cat "$2.err")"; return 1; }
  check "$(basename "$1"): qpdf --check" qpdf_accepts "$2"
}

# A damaged copy must come out drawn exactly as the undamaged original.
repaired_like_original() { # repaired_like_original DAMAGED ORIGINAL_IMAGES
  local out=${1%.pdf}.out.pdf
  convert "$1" "$out" || return
  render "$out" "$work/px"
  check "$(basename "$1"): rendering differs from the original" same_images "$2" "$work/px"
}

lengths_wrong() { perl -0777 -pe 's{/Length (\d+)}{"/Length " . ("9" x length($1))}ge' "$1" > "$2"; }
offsets_shifted() { perl -0777 -pe 's{\n}{\n% this line moves every object\n}' "$1" > "$2"; }
no_startxref() { perl -0777 -pe 's{startxref\s+\d+\s+%%EOF\s*$}{}s' "$1" > "$2"; }
no_xref_table() { perl -0777 -pe 's{\nxref\n.*?trailer}{\ntrailer}s' "$1" > "$2"; }

n=0
while IFS=: read -r package in; do
  n=$((n + 1))
  [ -f "$in" ] || { fail "$in missing: install Debian's $package"; continue; }
  name=$(basename "$in" .pdf)
  render "$in" "$work/$name.orig"
  copy=$work/$name.pdf
  convert "$in" "$copy" || continue
  render "$copy" "$work/px"
  check "$name: rendering differs" same_images "$work/$name.orig" "$work/px"
  check "$name: page count" test "$(pages "$copy")" -eq "$(ls "$work/$name.orig" | wc -l)"
  [ "$n" -le 3 ] || continue

  # The original and its copy have xref and object streams; the --plain
  # copy has a classic table.
  check "$name: the copy keeps object streams" qpdf_lists_compressed "$copy"
  plain=$work/$name-plain.pdf
  "$quorvel" --plain "$in" output "$plain" || fail "$name: --plain exit $?"
  check "$name: --plain copy has none" not qpdf_lists_compressed "$plain"
  for damage in lengths_wrong offsets_shifted no_startxref; do
    $damage "$in" "$work/$name-$damage.pdf"
    repaired_like_original "$work/$name-$damage.pdf" "$work/$name.orig"
  done
  for damage in lengths_wrong offsets_shifted no_xref_table; do
    $damage "$plain" "$work/$name-classic-$damage.pdf"
    repaired_like_original "$work/$name-classic-$damage.pdf" "$work/$name.orig"
  done
  check "$name: the damage really changed the file" test -n "$(cmp "$plain" "$work/$name-classic-no_xref_table.pdf" 2>&1)"

  # Truncated: whatever survives must be valid, with the pages readers find.
  size=$(stat -c %s "$in")
  for percent in 40 90; do
    cut=$work/$name-cut$percent.pdf
    head -c $((size * percent / 100)) "$in" > "$cut"
    "$quorvel" "$cut" output "${cut%.pdf}.out.pdf" 2>/dev/null
    rc=$?
    if [ "$rc" -eq 0 ]; then
      check "$name cut at $percent%: qpdf --check" qpdf_accepts "${cut%.pdf}.out.pdf"
      want=$(reader_pages "$cut")
      check "$name cut at $percent%: readers find $want pages" test "$(pages "${cut%.pdf}.out.pdf")" -ge "$want"
    else
      check "$name cut at $percent%: exit $rc is a clean refusal" test "$rc" -eq 4
    fi
  done
done <<< "$files"

# One document as other writers lay it out: indirect lengths and a classic
# table (cairo), a garbage-collected rewrite (MuPDF), linearized with object
# streams (qpdf).
in=/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf
if [ -f "$in" ]; then
  pdftocairo -pdf "$in" "$work/cairo.pdf"
  mutool clean -gg "$in" "$work/mupdf.pdf" >/dev/null 2>&1
  qpdf --object-streams=generate --linearize "$in" "$work/linearized.pdf"
  for variant in cairo mupdf linearized; do
    convert "$work/$variant.pdf" "$work/$variant.out.pdf" || continue
    check "$variant: rendering differs" same_pixels "$work/$variant.pdf" "$work/$variant.out.pdf" "$work/px"
  done
fi
finish
