#!/bin/sh
# Ctrl+C on the terminal during a device job: the tool stops the job through
# CancelDownload, prints the job's cancel text, skips the next job and exits 3. Wine turns
# ^C into a console event only for a program on a terminal, so the tool runs under
# script(1) on a pseudo-terminal, and ^C is typed there once the first image is moving.
# Usage: ctrl_c_test.sh TOOL_FOLDER (ctest runs it with the project's Wine prefix).
set -eu
. "$(dirname "$0")/../../scripts/wine-env.sh"
TOOL="$1"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
head -c 8192 /dev/urandom >"$DIR/boot.bin"
head -c 8192 /dev/urandom >"$DIR/writer.bin"
head -c 100000000 /dev/urandom >"$DIR/big.img"
cd "$DIR"
# ^C is typed once the image's first progress line is on the terminal, so it lands in
# its transfer. The terminal's input stays open (descriptor 3) until the tool has ended.
# The console draws spaces as cursor moves: text() turns them back into spaces.
text() { tr -d '\r' <raw.txt | sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g'; }
wait_for() {
    for _ in $(seq 120); do
        text | grep -qF -- "$1" && return 0
        sleep 0.5
    done
    return 1
}
mkfifo keys
: >raw.txt
script -qfc "wine '$TOOL/tolvawrite.exe' --virtual device --progress lines \
    write --boot ./boot.bin --writer ./writer.bin --image1 big.img verify --image1 big.img; echo exit=\$?" \
    /dev/null <keys >raw.txt &
SCRIPT=$!
exec 3>keys
wait_for "  big.img    0%" && printf '\003' >&3
wait_for "exit=" || true
exec 3>&-
wait "$SCRIPT" || true
text >out.txt
status=0
for expected in "exit=3" "  cancelling the device job" "  failed: Write cancel." "  1 write        cancelled" \
    "  2 verify       skipped"; do
    if ! grep -qF -- "$expected" out.txt; then
        echo "missing: $expected"
        status=1
    fi
done
[ "$status" = 0 ] || { echo "--- what the tool printed"; grep -v '%' out.txt; }
exit "$status"
