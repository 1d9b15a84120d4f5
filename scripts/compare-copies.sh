#!/bin/bash
# Runs two builds of the tool over the same PDFs and reports every file whose
# copy, exit status or messages differ: a change of structure alone must
# leave all three the same. Encrypted copies take fresh AES IVs each time,
# so for them only the size is compared.
# Usage: scripts/compare-copies.sh OLD_QUORVEL NEW_QUORVEL [DIR...]
# The folders default to ../shared/corpus/ext, ../shared/corpus/qpdf,
# ../shared/corpus/faults and the fuzz seeds.
set -eu
old=$(realpath "$1") new=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=("$here/../shared/corpus/ext" "$here/../shared/corpus/qpdf" \
  "$here/../shared/corpus/faults" "$here/tests/tool/fuzz/seeds")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0 differ=0
run() { # run TOOL INPUT PREFIX: exit status, messages and copy under PREFIX
  local status=0
  # One output name for both builds, since messages may name it.
  timeout 60 "$1" "$2" output "$work/output.pdf" >"$3.out" 2>&1 || status=$?
  echo "$status" >"$3.status"
  if [ -f "$work/output.pdf" ]; then mv "$work/output.pdf" "$3.pdf"; fi
}
while IFS= read -r -d '' f; do
  run "$old" "$f" "$work/a"
  run "$new" "$f" "$work/b"
  verdict=same
  if ! cmp -s "$work/a.status" "$work/b.status" || ! cmp -s "$work/a.out" "$work/b.out"; then
    verdict="exit status or messages differ"
  elif [ -f "$work/a.pdf" ] || [ -f "$work/b.pdf" ]; then
    if ! cmp -s "$work/a.pdf" "$work/b.pdf"; then
      if grep -qa "/Encrypt" "$work/a.pdf" 2>/dev/null &&
        [ "$(stat -c %s "$work/a.pdf")" = "$(stat -c %s "$work/b.pdf" 2>/dev/null)" ]; then
        verdict=same
      else
        verdict="copies differ"
      fi
    fi
  fi
  rm -f "$work"/a.* "$work"/b.*
  if [ "$verdict" = same ]; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "$verdict: $f"
  fi
done < <(find "${dirs[@]}" -type f \( -iname '*.pdf' -o -path '*/seeds/*' \) -print0 | sort -z)
echo "$same the same, $differ different"
[ "$differ" = 0 ]
