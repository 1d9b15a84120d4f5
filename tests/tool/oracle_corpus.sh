#!/bin/bash
# Real damaged and unusual files from a peer's test suite, judged by qpdf,
# poppler and MuPDF. Usage: oracle_corpus.sh QUORVEL CORPUS_DIR WORK_DIR
. "$(dirname "$0")/oracle_lib.sh"
quorvel=$1 corpus=$2 work=$3
need_tools
[ -d "$corpus" ] || { echo "no corpus at $corpus"; exit 1; }
rm -rf "$work" && mkdir -p "$work"

# Undamaged files: poppler must draw the copy exactly as the original.
undamaged=" minimal good19 incremental-1 delete-and-reuse hybrid-xref object-stream
  override-compressed-object reuse-xref-stream xref-range xref-with-short-size "

for in in "$corpus"/*.pdf; do
  name=$(basename "$in" .pdf)
  out=$work/$name.out.pdf
  timeout 20 "$quorvel" "$in" output "$out" 2>"$work/$name.err"
  rc=$?
  case $name in
    issue-263|issue-146)
      # Fuzzer finds: a clean refusal or a valid copy, never a crash or hang.
      check "$name: exit $rc" test "$rc" -eq 0 -o "$rc" -eq 4
      [ "$rc" -eq 0 ] && check "$name: qpdf --check" qpdf_accepts "$out"
      [ "$rc" -eq 4 ] && check "$name: message names the file" grep -q "$name.pdf" "$work/$name.err"
      ;;
    *)
      check "$name: exit $rc $(cat "$work/$name.err")" test "$rc" -eq 0
      check "$name: qpdf --check" qpdf_accepts "$out"
      want=$(reader_pages "$in")
      got=$(pages "$out")
      if [ "$want" -gt 0 ]; then
        check "$name: $got pages, readers find $want" test "${got:-0}" -eq "$want"
      else
        check "$name: no reader finds pages in the input; the copy has $got" test "${got:-0}" -ge 1
      fi
      case $undamaged in *" $name "*)
        check "$name: rendering differs" same_pixels "$in" "$out" "$work/px" ;;
      esac
      ;;
  esac
done
check "no temporary files left behind" test -z "$(ls "$work" | grep -v -e '\.out\.pdf$' -e '\.err$' -e '^px$')"
finish
