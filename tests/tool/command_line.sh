#!/bin/bash
# The command line: arguments, exit codes, messages, and how OUTPUT is
# replaced. Usage: command_line.sh QUORVEL CORPUS_DIR WORK_DIR
. "$(dirname "$0")/oracle_lib.sh"
quorvel=$(realpath "$1") corpus=$2/qpdf work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp "$corpus/minimal.pdf" "$corpus/hybrid-xref.pdf" "$corpus/object-stream.pdf" . && cp minimal.pdf ./-dash.pdf

expect_exit() { # expect_exit CODE ARGS...: exit code and a one-line message
  local want=$1; shift
  "$quorvel" "$@" >stdout 2>stderr
  local rc=$?
  check "quorvel $*: exit $rc, expected $want" test "$rc" -eq "$want"
  check "quorvel $*: prints nothing on stdout" test ! -s stdout
}

for args in "" "minimal.pdf" "minimal.pdf out.pdf" "minimal.pdf input out.pdf" "minimal.pdf output a.pdf extra" \
            "--bogus minimal.pdf output a.pdf"; do
  expect_exit 2 $args
  check "usage for '$args'" grep -q "^usage: quorvel" stderr
done
check "usage names the exit codes and refuses encryption" grep -q "5 INPUT encrypted" stderr

for option in --help --version; do
  "$quorvel" $option >stdout 2>stderr
  check "$option: exit 0" test $? -eq 0
  check "$option: on stdout only" test -s stdout -a ! -s stderr
done
check "--help names --plain" grep -q -- "--plain" <("$quorvel" --help)
check "--version names the tool" grep -q "^quorvel [0-9]" <("$quorvel" --version)

# An update appended to a plain file that puts a new /Info into an object
# stream under a cross-reference stream.
python3 - minimal.pdf update.pdf <<'PY'
import re, sys, zlib
data = open(sys.argv[1], "rb").read()
prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
size = int(re.findall(rb"/Size (\d+)", data)[-1])
root = re.findall(rb"/Root (\d+ \d+ R)", data)[-1]
info = b"<< /Title (added in an object stream) >>"
head = b"%d 0 " % (size + 1)
packed = zlib.compress(head + info)
stm_at = len(data)
data += b"%d 0 obj\n<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
    size, len(head), len(packed)) + packed + b"\nendstream\nendobj\n"
xref_at = len(data)
rows = b"".join(bytes([t]) + v.to_bytes(4, "big") + bytes([i]) for t, v, i in
                [(1, stm_at, 0), (2, size, 0), (1, xref_at, 0)])
data += (b"%d 0 obj\n<< /Type /XRef /W [1 4 1] /Index [%d 3] /Size %d /Root %s /Info %d 0 R /Prev %d /Length %d >>\n"
         b"stream\n" % (size + 2, size, size + 3, root, size + 1, prev, len(rows))) + rows
data += b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_at
open(sys.argv[2], "wb").write(data)
PY

# The copy keeps its input's form: object streams and a cross-reference
# stream when the input had either, a classic table otherwise or with --plain.
for f in object-stream.pdf hybrid-xref.pdf update.pdf minimal.pdf; do
  for option in "" --plain; do
    out=copy$option-$f
    expect_exit 0 $option $f output $out
    check "$f $option: qpdf --check" qpdf_accepts $out
    check "$f $option: drawn as the input" same_pixels $f $out .
    if [ "$f" != minimal.pdf ] && [ -z "$option" ]; then
      check "$f: the catalog is compressed" bash -c "qpdf --show-xref $out | grep -q '^1/0: compressed;'"
      check "$f: version at least 1.5" grep -qa "^%PDF-1.[5-9]" $out
    else
      check "$f $option: nothing compressed" not qpdf_lists_compressed $out
      check "$f $option: a classic table" grep -qa "^xref" $out
    fi
  done
done
check "the update's /Info survives" grep -q "added in an object stream" <(qpdf --qdf copy-update.pdf -)

expect_exit 0 -dash.pdf output dash-out.pdf
check "an input named like an option is a file" qpdf_accepts dash-out.pdf
check "silent on success" test ! -s stderr

cp minimal.pdf "grüße €.pdf"
expect_exit 0 "grüße €.pdf" output "ausgabe ß.pdf"
check "names beyond ASCII, with blanks, read and written" qpdf_accepts "ausgabe ß.pdf"

expect_exit 0 --verbose hybrid-xref.pdf output verbose.pdf
check "--verbose summary" grep -q "30 pages, 77 objects, 0 repairs" stderr

# Each failure is one line, saying what happened in words a person can act on.
one_message() { # one_message DESCRIPTION EXPECTED_LINE_PATTERN
  check "$1: one line, got $(wc -l < stderr)" test "$(wc -l < stderr)" -eq 1
  check "$1: '$(tr -d '\r' < stderr)' matches '$2'" grep -qx "$2" <(tr -d '\r' < stderr)
}
mkdir -p Documents "out folder"
# A pipe by name exists only on the native build: under Wine a read that
# comes before the writer's first bytes sees an empty file.
if [ -z "${QUORVEL_ON_WINDOWS:-}" ]; then
  expect_exit 0 <(cat hybrid-xref.pdf) output piped.pdf
  check "an input from a pipe is read whole" test "$(pages piped.pdf)" -eq 30
fi

echo "just text" > text.pdf
: > empty.pdf
echo old > output.pdf
qpdf --encrypt locked owner 256 -- minimal.pdf locked.pdf
failures=(
  "3|missing input|quorvel: missing.pdf was not found|missing.pdf|never.pdf"
  "3|missing folder on the way|quorvel: nowhere/missing.pdf was not found|nowhere/missing.pdf|never.pdf"
  "3|a folder as input|quorvel: Documents is a folder, not a PDF file|Documents|never.pdf"
  "4|not a PDF|quorvel: text.pdf is not a PDF file: it has no %PDF- header and no catalog|text.pdf|never.pdf"
  "4|an empty file|quorvel: empty.pdf is empty, not a PDF file|empty.pdf|never.pdf"
  "5|a file that needs a password|quorvel: locked.pdf is protected by a password; quorvel cannot open it|locked.pdf|output.pdf"
  "6|output into a missing folder|quorvel: no-such-folder/out.pdf cannot be written: cannot create a file in .*no-such-folder: .*|minimal.pdf|no-such-folder/out.pdf"
  "6|a folder as output|quorvel: out folder is a folder; give the copy a file name|minimal.pdf|out folder"
  "6|the current folder as output|quorvel: \\. is a folder; give the copy a file name|minimal.pdf|."
  "3|a name beyond ASCII, spelled in UTF-8|quorvel: fehlt ß.pdf was not found|fehlt ß.pdf|never.pdf"
)
for entry in "${failures[@]}"; do
  IFS='|' read -r code what pattern in out <<<"$entry"
  expect_exit "$code" "$in" output "$out"
  one_message "$what" "$pattern"
done
check "nothing written for a failed input" test ! -e never.pdf
check "a file that needs a password leaves the old output alone" test "$(cat output.pdf)" = old
check "a folder as output is left alone" test -d "out folder" -a -z "$(ls "out folder")"

# An OUTPUT marked read-only is never replaced, on any system, even where the
# system would let this user write it (root, or Wine's own rename).
echo mine > marked.pdf && chmod a-w marked.pdf
expect_exit 6 minimal.pdf output marked.pdf
one_message "a read-only output" "quorvel: marked.pdf is read-only; quorvel does not replace it"
check "a read-only output is left as it was" test "$(cat marked.pdf)" = mine
chmod u+w marked.pdf

# On Windows a drive letter alone names the drive.
if [ -n "${QUORVEL_ON_WINDOWS:-}" ]; then
  expect_exit 3 C: output never.pdf
  one_message "a drive as input" "quorvel: C: is a drive, not a PDF file"
  expect_exit 6 minimal.pdf output C:
  one_message "a drive as output" "quorvel: C: is a drive; give the copy a file name"
fi

# A full disk: the old output stays and no temporary file is left.
mkdir -p small
if mount -t tmpfs -o size=8k tmpfs small 2>/dev/null; then
  echo old > small/out.pdf
  expect_exit 6 hybrid-xref.pdf output small/out.pdf
  one_message "disk full" "quorvel: small/out.pdf cannot be written: the disk is full"
  check "disk full: old output kept" test "$(cat small/out.pdf)" = old
  check "disk full: no temporary file" test "$(ls small)" = out.pdf
  umount small
else
  echo "note: no small tmpfs can be mounted here; the full-disk case did not run"
fi

# A run ended by Ctrl+C, a closed terminal or kill leaves no temporary file:
# a file of many small objects keeps the tool writing long enough to be
# interrupted. Job control keeps Ctrl+C from being ignored in the background.
if [ -z "${QUORVEL_ON_WINDOWS:-}" ]; then
  python3 - <<'PY'
n = 200000
out, offs = bytearray(b"%PDF-1.4\n"), []
def obj(body):
    offs.append(len(out))
    out.extend(b"%d 0 obj\n%s\nendobj\n" % (len(offs), body))
obj(b"<< /Type /Catalog /Pages 2 0 R /Many 4 0 R >>")
obj(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
obj(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>")
obj(b"[" + b" ".join(b"%d 0 R" % (5 + i) for i in range(n)) + b"]")
for i in range(n):
    obj(b"<< /Index %d /Values [1 2 3 4 5 6 7 8] /Name (a string of text) >>" % i)
xref = len(out)
out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offs))
out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offs) + 1, xref))
open("many-objects.pdf", "wb").write(out)
PY
  mkdir -p interrupted
  for signal in INT TERM HUP; do
    set -m
    "$quorvel" many-objects.pdf output interrupted/out.pdf 2>/dev/null &
    pid=$!
    set +m
    for _ in $(seq 600); do compgen -G "interrupted/out.pdf.quorvel-*.tmp" >/dev/null && break; sleep 0.05; done
    check "SIG$signal: the copy was being written when interrupted" bash -c "compgen -G 'interrupted/out.pdf.quorvel-*.tmp' >/dev/null"
    kill -$signal $pid
    wait $pid 2>/dev/null
    rc=$?
    check "SIG$signal: the tool ended by the signal (status $rc)" test $rc -gt 128
    check "SIG$signal: no temporary file left, no copy" test -z "$(ls interrupted)"
  done
fi

# OUTPUT naming INPUT, in any spelling, is refused: the original stays as it was.
cp hybrid-xref.pdf output.pdf
ln -f output.pdf hard-link.pdf && ln -sf output.pdf soft-link.pdf
spellings=(output.pdf ./output.pdf "$PWD/output.pdf" "../$(basename "$PWD")/output.pdf" hard-link.pdf soft-link.pdf)
if [ -n "${QUORVEL_ON_WINDOWS:-}" ]; then spellings+=(OUTPUT.PDF "Z:${PWD//\//\\}\\output.pdf"); fi
for out in "${spellings[@]}"; do
  expect_exit 6 output.pdf output "$out"
  one_message "output $out is the input" "quorvel: $(sed 's/[.\\]/\\&/g' <<<"$out") is the input file itself; give the copy another name"
  check "output $out is the input: the original is untouched" cmp -s output.pdf hybrid-xref.pdf
done

# Two tools started at once: the output is one complete copy, never a mix.
"$quorvel" minimal.pdf output solo-a.pdf && "$quorvel" hybrid-xref.pdf output solo-b.pdf
check "the two copies to race for are made" test -s solo-a.pdf -a -s solo-b.pdf
for i in 1 2 3 4 5; do
  "$quorvel" minimal.pdf output race.pdf & "$quorvel" hybrid-xref.pdf output race.pdf & wait
  check "race $i: whole output" bash -c 'cmp -s race.pdf solo-a.pdf || cmp -s race.pdf solo-b.pdf'
done

# Damaged inputs: nothing lost quietly (fixtures in ../shared/corpus/faults).
faults=$2/faults
expect_exit 0 "$faults/repair-string.pdf" output repaired.pdf
check "\"3 0 obj\" inside a string is no object: the page is kept" test "$(pages repaired.pdf)" -eq 1
expect_exit 0 "$faults/objstm-string-budget.pdf" output budget.pdf
check "a 3 MiB string in a small object stream and the one after it are kept" test "$(grep -c null budget.pdf)" -eq 0
check "... silently" test ! -s stderr
{ printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
  printf '2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n'
  printf '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >> endobj\ntrailer << /Root 1 0 R >>\n'; } > cut.pdf
{ cat cut.pdf; printf '%%%%EOF\n'; } > dangling.pdf
expect_exit 0 dangling.pdf output dangling-out.pdf
check "a missing page keeps its place, told in one warning line, and the summary says what the copy lacks" \
  test "$(pages dangling-out.pdf)/$(tr -d '\r' < stderr | grep -v 'cross-reference table rebuilt')" = "2/warning: object 2: page 4 0 R names no object in the file; kept as an empty page
quorvel: 1 of 2 pages is empty: damage left nothing of its page object"
check "... and the copy is valid" qpdf_accepts dangling-out.pdf
expect_exit 0 cut.pdf output cut-out.pdf
check "a file cut short keeps the place of the page past its end, and says so last" \
  test "$(pages cut-out.pdf)/$(tail -1 stderr | tr -d '\r')" = "2/quorvel: 1 of 2 pages is empty: the file is cut short"
check "... and the copy is valid" qpdf_accepts cut-out.pdf
# Content streams whose filters break off: ASCII85 with damaged bytes, and
# ASCII85 over Flate cut short under its old /Length; the copy keeps the
# readable part. Plain Flate data with a damaged byte in a file that shows
# no other damage is inflated only with --verbose.
python3 - <<'PY'
import base64, zlib
text = b"".join(b"BT /F1 12 Tf 72 %d Td (Line %d) Tj ET\n" % (700 - 10 * i, i) for i in range(60))
def page_file(name, filters, data, length):
    out, offs = b"%PDF-1.4\n", []
    for body in [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                 b"/Resources << /Font << /F1 5 0 R >> >> >>",
                 b"<< %s /Length %d >>\nstream\n%s\nendstream" % (filters, length, data),
                 b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]:
        offs.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (len(offs), body)
    xref = len(out)
    out += b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offs)
    out += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    open(name, "wb").write(out)
a85 = bytearray(base64.a85encode(text, wrapcol=72) + b"~>")
a85[len(a85) // 2:len(a85) // 2 + 2] = b"vx"
page_file("a85-damaged.pdf", b"/Filter /ASCII85Decode", bytes(a85), len(a85))
flate = base64.a85encode(zlib.compress(text), wrapcol=72) + b"~>"
page_file("a85-flate-cut.pdf", b"/Filter [/ASCII85Decode /FlateDecode]", flate[:len(flate) * 2 // 3], len(flate))
flate = bytearray(zlib.compress(text))
flate[len(flate) // 2] ^= 0x55
page_file("flate-damaged.pdf", b"/Filter /FlateDecode", bytes(flate), len(flate))
# A page whose /Contents names the file's cross-reference stream, which runs
# to the end of the file cut short, its predictor rows past what is left.
out, offs = b"%PDF-1.5\n", []
for body in [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"]:
    offs.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (len(offs), body)
rows = zlib.compress(b"".join(b"\x02" + bytes([1, 0, o >> 8 & 255, o & 255, 0]) for o in offs))
out += (b"4 0 obj\n<< /Type /XRef /Size 5 /Root 1 0 R /W [1 3 1] /Filter /FlateDecode "
        b"/DecodeParms << /Predictor 12 /Columns 5 >> /Length %d >>\nstream\n" % len(rows)) + rows[:4]
open("xref-as-content.pdf", "wb").write(out)
PY
expect_exit 0 xref-as-content.pdf output xref-as-content-out.pdf
check "a cross-reference stream named as content is written empty, and told" \
  grep -q "^warning: object 4: a cross-reference stream named as content" stderr
check "... and the copy is valid" qpdf_accepts xref-as-content-out.pdf
expect_exit 0 flate-damaged.pdf output content-flate-damaged.pdf
check "plain Flate content in a file that shows no damage is copied as stored" cmp -s stderr /dev/null
for f in a85-damaged.pdf a85-flate-cut.pdf flate-damaged.pdf; do
  option=; [ $f = flate-damaged.pdf ] && option=--verbose
  expect_exit 0 $option $f output content-$f
  check "$f: the damaged content stream is named" grep -q "^warning: object 4: content stream damaged after byte [1-9]" stderr
  check "$f: the summary says what the copy lacks" grep -q "^quorvel: 1 content stream is damaged" stderr
  check "$f: the copy keeps the readable part and is valid" qpdf_accepts content-$f
  check "$f: ... and draws its first lines" bash -c "qpdf --qdf content-$f - | grep -aq '(Line 10) Tj'"
done
printf '%%1.4\n' > headerless.pdf && tail -c +10 minimal.pdf >> headerless.pdf
expect_exit 0 headerless.pdf output headerless-out.pdf
check "a misspelt header is written properly" test "$(head -c 8 headerless-out.pdf)" = "%PDF-1.4"

# Running out of memory is told in words, with the exit code of a file too
# large: an array of millions of elements packed in a small object stream.
# Natively the tool is held to 512 MB of address space; a 32-bit build under
# its emulator runs out of its own 4 GB with 96 million.
if [ -z "${QUORVEL_ON_WINDOWS:-}" ]; then
emulated=; [ "$(head -c 2 "$quorvel")" = "#!" ] && emulated=1
python3 - ${emulated:+96000000} <<'PY'
import sys, zlib
member = b"[" + b"0 " * int(sys.argv[1] if len(sys.argv) > 1 else 24_000_000) + b"]"
head = b"3 0 "
packed = zlib.compress(head + member, 9)
out = b"%PDF-1.5\n"
offs = {}
def obj(n, body):
    global out
    offs[n] = len(out)
    out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
obj(1, b"<< /Type /Catalog /Pages 2 0 R /Big 3 0 R >>")
obj(2, b"<< /Type /Pages /Kids [] /Count 0 >>")
obj(4, b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (len(head), len(packed))
    + packed + b"\nendstream")
xref = len(out)
rows = [(0, 0, 0), (1, offs[1], 0), (1, offs[2], 0), (2, 4, 0), (1, offs[4], 0), (1, xref, 0)]
data = b"".join(bytes([t]) + v.to_bytes(4, "big") + bytes([i]) for t, v, i in rows)
out += b"5 0 obj\n<< /Type /XRef /W [1 4 1] /Size 6 /Root 1 0 R /Length %d >>\nstream\n" % len(data) + data
out += b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref
open("huge-array.pdf", "wb").write(out)
PY
  if [ -n "$emulated" ]; then
    "$quorvel" huge-array.pdf output never.pdf >stdout 2>stderr
  else
    (ulimit -v 524288 && exec "$quorvel" huge-array.pdf output never.pdf) >stdout 2>stderr
  fi
  rc=$?
  check "out of memory: exit $rc, expected 3" test "$rc" -eq 3
  one_message "out of memory" "quorvel: huge-array.pdf holds more than fits in memory; quorvel ran out of memory reading it"
  check "out of memory: nothing written" test ! -e never.pdf
fi

check "no temporary files left behind" test -z "$(ls -a | grep -e '\.tmp$')"
finish
