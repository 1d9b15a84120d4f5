#!/bin/bash
# Real-world PDFs that nobody here wrote (../shared/corpus/ext), judged against
# what qpdf and MuPDF make of the same input. A file is "ok" for a tool when it
# writes a copy that `qpdf --check` finds no error in and that keeps the pages
# readers find in the input. quorvel fails a file when it is not ok there and a
# peer is, when its copy loses pages, or when its copy draws the first pages
# differently from the input while qpdf's copy draws them alike.
#
# Usage: oracle_ext.sh QUORVEL EXT_DIR WORK_DIR [sample|all]
#   sample (the default) runs the files listed below, all runs every file (minutes).
# The peers' results are cached per input checksum in WORK_DIR/../ext-peers-*,
# one folder per version of this script, since a change to how a fact is
# worked out must not meet facts worked out the old way.
. "$(dirname "$0")/oracle_lib.sh"
self=$(realpath "$0")

# Chosen to cover the kinds of input the corpus holds: producers, cross-reference
# streams, incremental updates, broken tables, fuzzer outputs, encryption.
sample="
formatcorpus__desktop-publishing__InDesign__Neddy_Flyer_HeatherRyan.pdf
formatcorpus__ebooks__calibre_0.8.57__Lorem_Ipsum_-_Andrew_Jackson.pdf
formatcorpus__ebooks__iBooks_Author_1.1_190___lorem-ipsum-openprintcopypw.pdf
formatcorpus__govdocs1-error-pdfs__error_set_1__225188.pdf
formatcorpus__govdocs1-error-pdfs__error_set_1__275884.pdf
formatcorpus__govdocs1-error-pdfs__error_set_2__189478.pdf
formatcorpus__govdocs1-error-pdfs__error_set_2__303226.pdf
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__embeds__embedded-lucinda-sans.pdf
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__embeds__embedded-png.pdf
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple.pdf
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple-password-copy.pdf
formatcorpus__pdf-handbuilt-test-corpus__T01_002_header-invalid-minor-version.pdf
formatcorpus__pdf-handbuilt-test-corpus__T01_004_header_invalid-syntax-no-dash.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-01_003_document-catalog-indirecte-pages-reference-missing.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-02_004_page-tree-non-existing-object-as-kid.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-02_005_page-tree-no-kids.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-02_007_page-tree-wrong-count.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-03_011_page-object-wrong-contents-reference.pdf
formatcorpus__pdf-handbuilt-test-corpus__T02-04-01_003_resources-type-missing.pdf
formatcorpus__pdf-handbuilt-test-corpus__T03_002_xref-keyword-missing.pdf
formatcorpus__pdf-handbuilt-test-corpus__T04_005_EOF-followed-by-junk-data.pdf
formatcorpus__pdf-handbuilt-test-corpus__T04_009_trailer-no-opening-brackets.pdf
formatcorpus__pdf-handbuilt-test-corpus__minimal_test.pdf
formatcorpus__pdfCabinetOfHorrors__encryption_openpassword.pdf
formatcorpus__pdfCabinetOfHorrors__fileAttachment.pdf
formatcorpus__pdfCabinetOfHorrors__text_only_fontsEmbeddedSubset.pdf
formatcorpus__pdfCabinetOfHorrors__veraPDFHiRes.pdf
pdf20ex__pdf20-utf8-test.pdf
pdfissues__docs__32000-2-2020__LinkExample.pdf
pdfjs__GHOSTSCRIPT-698804-1-fuzzed.pdf
pdfjs__Pages-tree-refs.pdf
pdfjs__bitmap-refine-lossless.pdf
pdfjs__bitmap-symbol-textbottomright.pdf
pdfjs__bitmap-template2.pdf
pdfjs__bug1132849.pdf
pdfjs__bug1186827.pdf
pdfjs__bug1606566.pdf
pdfjs__colorspace_cos.pdf
pdfjs__decodeACSuccessive.pdf
pdfjs__empty_protected.pdf
pdfjs__extractPages_null_in_array.pdf
pdfjs__issue11124.pdf
pdfjs__issue14881.pdf
pdfjs__issue15441.pdf
pdfjs__issue15690.pdf
pdfjs__issue15893_reduced.pdf
pdfjs__issue17333.pdf
pdfjs__issue17846.pdf
pdfjs__issue17904.pdf
pdfjs__issue9105_other.pdf
pdfjs__poppler-395-0-fuzzed.pdf
"

# Files today's tool fails though a peer passes, each with the reason; the fix
# is under way. A listed file that passes is reported, so the list can shrink.
declare -A known=(
  [pdfjs__issue15893_reduced.pdf]="after repair the newest trailer and objects are the encrypted ones, whose key needs a password; mutool asks for one too"
  [pdfjs__poppler-395-0-fuzzed.pdf]="the page found for the rebuilt tree has Flate data damaged in the input itself, which qpdf's check calls an error once a page uses it; qpdf's copy keeps no page"
)

# Inputs whose page tree declares more pages than it holds: the copy keeps
# the pages that exist, writes the true /Count and warns that the input
# declared more, or names the entries left out, while readers count the
# declared number in the input.
declare -A count_lies=(
  [formatcorpus__pdf-handbuilt-test-corpus__T02-02_007_page-tree-wrong-count.pdf]="/Count 9 over one kid"
  [pdfjs__Pages-tree-refs.pdf]="/Count 2 over one page and a loop of page tree nodes"
  [formatcorpus__pdf-handbuilt-test-corpus__T02-02_003_page-tree-different-kids.pdf]="/Count 3 over one page, a resource dictionary and a kid that names no object"
  [formatcorpus__pdf-handbuilt-test-corpus__T02-03_006_page-object-missing.pdf]="/Count 1 over a kid that names no object"
  [pdfjs__poppler-67295-0.pdf]="/Count 9999999999 over one page, which mutool reads as 1410065407"
)

# Inputs where a reader counts pages the file does not hold: the least the
# copy must keep, and why.
declare -A miscounted=(
  [pypdfsamples__017-unreadable-meta-data__unreadablemetadata.pdf]="3: no page tree node and three page objects; poppler counts 4 pages of size 0 x 0, qpdf and mutool fail"
)

# ---------------------------------------------------------------------------
# One input: prints one line "NAME<TAB>VERDICT<TAB>DETAIL<TAB>IN_BYTES<TAB>OUT_BYTES".
# VERDICT: ok, fail, nopeer (no tool is ok), encrypted (needs a password, refused).

timed() { timeout -k 5 60 nice -n 19 "$@"; }

# No error from qpdf's check; warnings about stream data the copy kept as it
# found it do not count against the copy.
check_ok() { timed qpdf --check "$1" >/dev/null 2>&1; local rc=$?; [ "$rc" -eq 0 ] || [ "$rc" -eq 3 ]; }
check_error() { # the first error qpdf's check names, else its first warning
  local log
  log=$(timed qpdf --check "$1" 2>&1 | sed "s|$1|copy|g")
  { grep -m1 '^ERROR' <<< "$log" || grep -m1 -e '^WARNING' -e 'error' <<< "$log" || head -1 <<< "$log"; } | cut -c1-160
}

# A written copy should be valid: one reader's count is enough.
copy_pages() { local n; n=$(pages "$1"); [ -n "$n" ] || n=$(mutool_pages "$1"); echo "${n:-0}"; }

# Hash of the first three pages drawn at 40 dpi, "none" when nothing is drawn:
# no page at all, or only pages of one pixel, which poppler draws for a page
# it cannot read (14 bytes of PPM).
render_hash() {
  local dir
  dir=$(mktemp -d)
  if timed pdftoppm -r 40 -f 1 -l 3 "$1" "$dir/p" >/dev/null 2>&1 && ls "$dir"/p-* >/dev/null 2>&1 &&
     [ -n "$(find "$dir" -name 'p-*' -size +14c)" ]; then
    cat "$dir"/p-* | md5sum | cut -c1-32
  else
    echo none
  fi
  rm -rf "$dir"
}

# ok when the copy exists, passes the check and keeps the input's pages.
copy_ok() { # copy_ok COPY IN_PAGES
  [ -s "$1" ] && check_ok "$1" && [ "$(copy_pages "$1")" -ge "$2" ]
}

# Facts about an input and the peers' verdicts, each computed once per
# checksum; the peers are asked only when quorvel's copy falls short.
cached() { # cached FILE FUNCTION ARGS...: prints FILE, filled by FUNCTION once
  local file=$1; shift
  [ -s "$file" ] || { "$@" > "$file.tmp" && mv "$file.tmp" "$file"; }
  cat "$file"
}
input_facts() { # input_facts IN
  local enc
  timed qpdf --requires-password "$1" >/dev/null 2>&1
  case $? in 0) enc=password ;; 3) enc=empty ;; *) enc=no ;; esac
  echo "enc=$enc in_pages=$(reader_pages "$1") in_render=$(render_hash "$1")"
}
peer_facts() { # peer_facts IN IN_PAGES
  local tmp qpdf_ok=0 mutool_ok=0 qpdf_render=none
  tmp=$(mktemp -d)
  timed qpdf "$1" "$tmp/q.pdf" >/dev/null 2>&1
  copy_ok "$tmp/q.pdf" "$2" && { qpdf_ok=1; qpdf_render=$(render_hash "$tmp/q.pdf"); }
  timed mutool clean "$1" "$tmp/m.pdf" >/dev/null 2>&1
  copy_ok "$tmp/m.pdf" "$2" && mutool_ok=1
  rm -rf "$tmp"
  echo "qpdf_ok=$qpdf_ok mutool_ok=$mutool_ok qpdf_render=$qpdf_render"
}
facts() { cached "$@" | tr ' ' '\n' | sed 's/^/local /'; }

# One input: prints "NAME<TAB>VERDICT<TAB>DETAIL<TAB>IN_BYTES<TAB>OUT_BYTES", where
# VERDICT is ok, fail, nopeer (no tool is ok) or encrypted (needs a password, refused).
judge_one() { # judge_one QUORVEL IN WORK CACHE_DIR
  local quorvel=$1 in=$2 work=$3 name key
  name=$(basename "$in")
  key=$4/$(sha256sum "$in" | cut -c1-64)
  local enc in_pages in_render
  eval "$(facts "$key.in" input_facts "$in")"
  local in_bytes out=$work/$name.out.pdf err=$work/$name.err rc
  in_bytes=$(stat -c %s "$in")
  timed "$quorvel" "$in" output "$out" 2>"$err"
  rc=$?
  local out_bytes=0
  [ -s "$out" ] && out_bytes=$(stat -c %s "$out")
  emit() { printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$1" "${2:--}" "$in_bytes" "$out_bytes"; }

  # A file that needs a password is refused; one that opens with the empty
  # password is judged like any other.
  if [ "$enc" = password ]; then
    if [ "$rc" -ne 5 ] || [ -e "$out" ]; then
      emit fail "needs a password: exit $rc, expected 5 and nothing written"
    else
      emit encrypted "needs a user password: exit 5"
    fi
    rm -f "$out"; return
  fi

  local why="" lost=0 differs=0
  if [ "$rc" -ne 0 ]; then
    why="exit $rc: $(head -1 "$err" | cut -c1-160)"
  elif ! check_ok "$out"; then
    why="qpdf --check: $(check_error "$out")"
  else
    local got
    got=$(copy_pages "$out")
    if [ "$got" -lt "$in_pages" ] && [ -n "${count_lies[$name]:-}" ] &&
       grep -q -e "where the input declares [0-9]" -e "names no page, left out" "$err"; then
      emit ok "$got pages where the input declares $in_pages (${count_lies[$name]}), with the warning"
      rm -f "$out" "$err"; return
    elif [ "$got" -lt "$in_pages" ] && [ -n "${miscounted[$name]:-}" ] && [ "$got" -ge "${miscounted[$name]%%:*}" ]; then
      emit ok "$got pages where a reader counts $in_pages (${miscounted[$name]#*: })"
      rm -f "$out" "$err"; return
    elif [ "$got" -lt "$in_pages" ]; then
      why="$got pages, readers find $in_pages in the input"; lost=1
    elif [ "$in_render" != none ] && [ "$(render_hash "$out")" != "$in_render" ]; then
      differs=1
    fi
  fi
  if [ -z "$why" ] && [ "$differs" = 0 ]; then
    emit ok ""
    rm -f "$out" "$err"; return
  fi

  local qpdf_ok mutool_ok qpdf_render
  eval "$(facts "$key.peers" peer_facts "$in" "$in_pages")"
  if [ "$differs" = 1 ]; then
    if [ "$qpdf_render" = "$in_render" ]; then
      emit fail "first pages drawn differently from the input; qpdf's copy draws them alike"
    else
      emit ok "first pages drawn differently from the input, as are qpdf's (or qpdf fails)"
      rm -f "$out" "$err"
    fi
    return
  fi
  local peers="qpdf $([ "$qpdf_ok" = 1 ] && echo ok || echo fails), mutool $([ "$mutool_ok" = 1 ] && echo ok || echo fails)"
  if [ "$rc" -ge 124 ] || [ "$lost" = 1 ] || [ "$qpdf_ok$mutool_ok" != 00 ]; then
    # A crash, a hang or lost pages fail whatever the peers do.
    emit fail "$why ($peers)"
  else
    emit nopeer "$why ($peers)"
  fi
}

if [ "${1:-}" = --one ]; then
  shift
  judge_one "$@"
  exit 0
fi

# ---------------------------------------------------------------------------
quorvel=$(realpath "$1") corpus=$2 work=$3 mode=${4:-sample}
need_tools
[ -d "$corpus" ] || { echo "no corpus at $corpus"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
cache=$(dirname "$work")/ext-peers-$(md5sum < "$self" | cut -c1-8)
mkdir -p "$cache"

if [ "$mode" = all ]; then
  ls "$corpus" | grep '\.pdf$' > "$work/list"
else
  tr -s ' \n' '\n' <<< "$sample" | grep . > "$work/list"
fi
sed "s|^|$corpus/|" "$work/list" | tr '\n' '\0' |
  xargs -0 -P2 -I{} bash "$self" --one "$quorvel" {} "$work" "$cache" > "$work/results.tsv"

ok=0 nopeer=0 encrypted=0 known_failed=0 in_total=0 out_total=0 runs=0
while IFS=$'\t' read -r name verdict detail in_bytes out_bytes; do
  runs=$((runs + 1))
  case $verdict in
    ok)
      ok=$((ok + 1)); pass
      in_total=$((in_total + in_bytes)); out_total=$((out_total + out_bytes))
      [ "$detail" != - ] && echo "note: $name: $detail"
      [ -n "${known[$name]:-}" ] && echo "KNOWN FAILURE NOW PASSES (remove it from the list): $name"
      ;;
    nopeer) nopeer=$((nopeer + 1)); pass; echo "no tool is ok: $name: $detail" ;;
    encrypted) encrypted=$((encrypted + 1)); pass ;;
    fail)
      if [ -n "${known[$name]:-}" ]; then
        known_failed=$((known_failed + 1)); echo "known failure: $name: $detail [${known[$name]}]"
      else
        fail "$name: $detail"
      fi
      ;;
  esac
done < <(sort "$work/results.tsv")

[ "$runs" -eq "$(wc -l < "$work/list")" ] || fail "$runs results for $(wc -l < "$work/list") files"
echo "ext corpus ($mode): $runs files, ok $ok, no tool ok $nopeer, needing a password (refused) $encrypted, known failures $known_failed, failures $failed"
if [ "$in_total" -gt 0 ]; then
  echo "size of the ok copies: $out_total bytes for $in_total bytes of input ($((out_total * 100 / in_total))%)"
fi
finish
