#!/bin/bash
# Encrypted files: fixtures encrypted by qpdf in every mode the tool reads,
# copied, and judged by qpdf (same encryption and permissions) and poppler
# (same pixels, same text), and the encrypted files of the corpus.
# Usage: encryption.sh QUORVEL CORPUS_DIR WORK_DIR [quick]
# "quick" runs one RC4 and one AES-256 fixture only (the Windows builds).
. "$(dirname "$0")/oracle_lib.sh"
quorvel=$(realpath "$1") corpus=$(realpath "$2") work=$3 quick=${4:-}
need_tools
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# An unencrypted document with strings in several places, a text content
# stream stored in the clear, and a metadata stream.
{
  printf '%%PDF-1.7\n'
  printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /Outlines 7 0 R >>\nendobj\n'
  printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n'
  printf '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R'
  printf ' /Resources << /Font << /F1 5 0 R >> >> /Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Sealed note) >>] >>\nendobj\n'
  content='BT /F1 18 Tf 20 50 Td (Sealed words \(kept\)) Tj ET'
  printf '4 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n' ${#content} "$content"
  printf '5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
  meta='<x:xmpmeta xmlns:x="adobe:ns:meta/"><SealedMetadata/></x:xmpmeta>'
  printf '6 0 obj\n<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream\nendobj\n' ${#meta} "$meta"
  printf '7 0 obj\n<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>\nendobj\n'
  printf '8 0 obj\n<< /Title <5365616c6564206f75746c696e65> /Parent 7 0 R /Dest [3 0 R /Fit] >>\nendobj\n'
  printf '9 0 obj\n<< /Title (Sealed title \\374) /Producer (fixture) >>\nendobj\n'
  printf 'trailer\n<< /Size 10 /Root 1 0 R /Info 9 0 R >>\n%%%%EOF\n'
} > unfixed.pdf
# qpdf writes the table (and an /ID) for it.
qpdf unfixed.pdf plain.pdf 2>/dev/null
check "the plain fixture reads cleanly" qpdf_accepts plain.pdf

# name: encryption arguments for qpdf (user password empty, owner "owner")
modes=(
  "r2-rc4-40|40 --print=n --modify=n --"
  "r3-rc4-128|128 --use-aes=n --extract=n --"
  "r4-rc4-128|128 --force-V4 --use-aes=n --print=low --"
  "r4-aes-128|128 --use-aes=y --modify=annotate --"
  "r4-aes-128-clear-metadata|128 --use-aes=y --cleartext-metadata --"
  "r5-aes-256|256 --force-R5 --"
  "r6-aes-256|256 --extract=n --print=none --"
)
[ "$quick" = quick ] && modes=("${modes[1]}" "${modes[6]}")

encryption() { qpdf --show-encryption "$1" 2>&1 | grep -v -e '^Supplied' -e 'encryption key'; }
title() { pdfinfo "$1" 2>/dev/null | grep '^Title:'; }

for mode in "${modes[@]}"; do
  name=${mode%%|*} args=${mode#*|}
  for objstm in disable generate; do
    in=$name-$objstm.pdf out=$name-$objstm.out.pdf
    # shellcheck disable=SC2086
    qpdf --allow-weak-crypto --encrypt "" owner $args --object-streams=$objstm plain.pdf "$in" 2>/dev/null
    "$quorvel" "$in" output "$out" 2>"$name.err"
    rc=$?
    check "$in: exit $rc $(cat "$name.err")" test "$rc" -eq 0
    check "$in: the copy opens with the empty password" qpdf_accepts "$out"
    check "$in: same revision, method and permissions" test "$(encryption "$in")" = "$(encryption "$out")"
    check "$in: rendering differs" same_pixels "$in" "$out" px
    check "$in: strings decrypt to the same text" test "$(title "$out")" = "$(title plain.pdf)"
    check "$in: nothing written in the clear" bash -c "! grep -a -q -e 'Sealed words' -e 'Sealed title' -e 'Sealed note' '$out'"
    case $name in
      *clear-metadata) check "$in: metadata stays readable" grep -a -q SealedMetadata "$out" ;;
      *) check "$in: metadata encrypted" bash -c "! grep -a -q SealedMetadata '$out'" ;;
    esac
  done
done

# A broken table in an encrypted file is rebuilt, and the copy stays encrypted.
for in in r3-rc4-128-disable.pdf r6-aes-256-generate.pdf; do
  sed 's/^startxref$/startxref\n7/' "$in" > "broken-$in"
  "$quorvel" "broken-$in" output "broken-$in.out" 2>/dev/null
  check "broken $in: exit $?" test -s "broken-$in.out"
  check "broken $in: opens" qpdf_accepts "broken-$in.out"
  check "broken $in: encrypted the same way" test "$(encryption "$in")" = "$(encryption "broken-$in.out")"
  check "broken $in: rendering differs" same_pixels "$in" "broken-$in.out" px
done

# Cut before its table and trailer (a truncated download): an AES-256 file's
# key needs no /ID, and its copy stays encrypted; an RC4 or AES-128 key is
# made from the lost /ID, and the file is refused below.
cut_before_table() { # FILE OUT: the bytes before the last table or cross-reference stream
  python3 - "$1" "$2" <<'PY'
import re, sys
b = open(sys.argv[1], 'rb').read()
xref = [m.start() for m in re.finditer(rb'\d+ 0 obj\s*<<[^>]*/Type\s*/XRef', b)]
end = xref[-1] if xref else b.rfind(b'\nxref\n') + 1
open(sys.argv[2], 'wb').write(b[:end])
PY
}
for in in r6-aes-256-disable.pdf r6-aes-256-generate.pdf; do
  cut_before_table "$in" "cut-$in"
  "$quorvel" "cut-$in" output "cut-$in.out" 2>"cut-$in.err"
  check "cut $in: exit $? $(cat "cut-$in.err")" test -s "cut-$in.out"
  check "cut $in: opens" qpdf_accepts "cut-$in.out"
  check "cut $in: encrypted the same way" test "$(encryption "$in")" = "$(encryption "cut-$in.out")"
  check "cut $in: rendering differs" same_pixels "$in" "cut-$in.out" px
  check "cut $in: nothing written in the clear" bash -c "! grep -a -q -e 'Sealed words' -e 'Sealed note' 'cut-$in.out'"
done

refused() { # refused FILE MESSAGE: exit 5, the message, and nothing written
  "$quorvel" "$1" output refused.out.pdf 2>refused.err
  local rc=$?
  check "$1: exit $rc, expected 5" test "$rc" -eq 5
  check "$1: message '$(cat refused.err)'" grep -q -F "$2" refused.err
  check "$1: one line" test "$(wc -l < refused.err)" -eq 1
  check "$1: nothing written" test ! -e refused.out.pdf
}
qpdf --encrypt locked owner 256 -- plain.pdf locked.pdf
refused locked.pdf "locked.pdf is protected by a password; quorvel cannot open it"
[ "$quick" = quick ] && finish && exit
for in in r3-rc4-128-disable.pdf r4-aes-128-generate.pdf; do
  cut_before_table "$in" "cut-$in"
  refused "cut-$in" "cut-$in is encrypted, and the file ID its key is made from is lost"
done

# The same length keeps the table's offsets right.
sed 's|/Filter /Standard|/Filter /Stndrd00|' r3-rc4-128-disable.pdf > unknown-handler.pdf
refused unknown-handler.pdf "unknown-handler.pdf is encrypted in a way quorvel cannot read"
sed 's|/U <|/X <|' r3-rc4-128-disable.pdf > damaged-encrypt.pdf
refused damaged-encrypt.pdf "damaged-encrypt.pdf is encrypted, but its encryption settings are damaged"

# The corpus: files that open with an empty password (user or owner) are
# copied; the others need a password.
ext=$corpus/ext
opens="formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple-password-copy
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple-password-nocopy
formatcorpus__pdfCabinetOfHorrors__encryption_nocopy formatcorpus__pdfCabinetOfHorrors__encryption_noprinting
formatcorpus__pdfCabinetOfHorrors__encryption_notextaccess pdfjs__bug1815476 pdfjs__bug900822 pdfjs__empty_protected
pdfjs__issue17069 pdfjs__issue17215 pdfjs__issue7665 pdfjs__issue9972-1 pdfjs__issue9972-2 pdfjs__issue9972-3
pdfjs__pr6531_2 pdfjs__secHandler"
locked="formatcorpus__ebooks__iBooks_Author_1.1_190___lorem-ipsum-openprintcopypw
formatcorpus__ebooks__iBooks_Author_1.1_190___lorem-ipsum-plus-image-openprintcopypw
formatcorpus__ebooks__iBooks_Author_2.0_327___lorem-ipsum-plus-image-updated-opencopyprintpw
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple-open-nocopy-password
formatcorpus__office-examples__OpenOffice.org_3.2.0_OSX__pdf-features__simple-open-password
formatcorpus__pdfCabinetOfHorrors__encryption_openpassword pdfjs__auth-event-ef-open pdfjs__bug1782186
pdfjs__encrypted-attachment pdfjs__issue19484_1 pdfjs__issue19484_2 pdfjs__issue21579 pdfjs__issue3371
pdfjs__issue6010_1 pdfjs__issue6010_2 pdfjs__pr6531_1 pdfjs__print_protection pdfjs__saslprep-r6
pypdfsamples__005-libreoffice-writer-password__libreoffice-writer-password
safedocs__Unicode_passwords__corrigendum4__unicode-test-U2F874-correct
safedocs__Unicode_passwords__corrigendum4__unicode-test-U2F874-wrong
safedocs__Unicode_passwords__corrigendum5__unicode-corrigendum5-fixed
safedocs__Unicode_passwords__corrigendum5__unicode-corrigendum5-unicode32-once
safedocs__Unicode_passwords__corrigendum5__unicode-corrigendum5-unicode32-twice"
if [ -d "$ext" ]; then
  check "16 open, 24 locked" test "$(echo $opens | wc -w) $(echo $locked | wc -w)" = "16 24"
  for name in $opens; do
    out=$name.out.pdf
    timeout 20 "$quorvel" "$ext/$name.pdf" output "$out" 2>/dev/null
    check "$name: exit $?" test -s "$out"
    check "$name: qpdf --check" qpdf_accepts "$out"
    check "$name: pages kept" test "$(pages "$out")" = "$(reader_pages "$ext/$name.pdf")"
    check "$name: encrypted the same way" test "$(encryption "$ext/$name.pdf")" = "$(encryption "$out")"
  done
  for name in $locked; do
    cp "$ext/$name.pdf" locked-input.pdf
    refused locked-input.pdf "locked-input.pdf is protected by a password; quorvel cannot open it"
  done
else
  echo "note: no corpus at $ext; its encrypted files were not tried"
fi
finish
