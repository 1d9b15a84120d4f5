#!/bin/bash
# The command-line checks run against the Windows build of the tool under Wine,
# where names are wide and files are created and replaced through the system's
# own calls, and one RC4 and one AES-256 file through the encryption checks.
# Usage: windows_command_line.sh QUORVEL.EXE CORPUS_DIR WORK_DIR
exe=$(realpath "$1") corpus=$(realpath "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/wine-env.sh"
quorvel_skip_unless_runnable "$exe"
trap quorvel_cleanup_wine EXIT
quorvel_start_prefix
quorvel_hold_server
mkdir -p "$work"
wrapper=$work/quorvel-under-wine
printf '#!/bin/bash\nexec "%s" "%s" "$@" </dev/null\n' "$(quorvel_wine_for "$exe")" "$exe" > "$wrapper"
chmod +x "$wrapper"
QUORVEL_ON_WINDOWS=1 bash "$here/command_line.sh" "$wrapper" "$corpus" "$work/cli"
status=$?
bash "$here/encryption.sh" "$wrapper" "$corpus" "$work/encryption" quick || status=1
exit $status
