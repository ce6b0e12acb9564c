# What the Ctrl+C tests share: tolvawrite.exe on a pseudo-terminal under script(1), keys
# typed there, and what it printed as plain text. Wine turns ^C into a console event only
# for a program on a terminal. Sourced with TOOL set to the tool's folder; works in a
# fresh temporary folder of its own.
. "$(dirname "$0")/../../scripts/wine-env.sh"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
head -c 8192 /dev/urandom >boot.bin
head -c 8192 /dev/urandom >writer.bin
head -c 100000000 /dev/urandom >big.img

# The console draws spaces as cursor moves: text() turns them back into spaces. The
# terminal echoes a typed Ctrl+C as "^C" wherever the cursor stands, even inside one of
# the tool's lines ("Wr^Cite success."): text() takes the echo out.
text() { tr -d '\r' <raw.txt | sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\^C//g'; }
wait_for() {
    for _ in $(seq 240); do
        text | grep -qF -- "$1" && return 0
        sleep 0.25
    done
    return 1
}
# Starts the tool with these arguments; its terminal's input stays open (descriptor 3)
# until finish.
start_tool() {
    rm -f keys
    mkfifo keys
    : >raw.txt
    script -qfc "wine '$TOOL/tolvawrite.exe' $*; echo exit=\$?" /dev/null <keys >raw.txt &
    SCRIPT=$!
    exec 3>keys
}
# A key typed after the tool ended reaches nothing, as on a real terminal: the write into
# a terminal no longer read fails in a subshell of its own (SIGPIPE), not in the test.
press_ctrl_c() { (printf '\003' >&3) 2>/dev/null || true; }
finish() {
    wait_for "exit=" || true
    exec 3>&-
    wait "$SCRIPT" || true
    text >out.txt
}
# Every argument must be a line part of the output; says what is missing.
expect() {
    status=0
    for expected in "$@"; do
        if ! grep -qF -- "$expected" out.txt; then
            echo "missing: $expected"
            status=1
        fi
    done
    [ "$status" = 0 ] || { echo "--- what the tool printed"; grep -v '%' out.txt; }
    return "$status"
}
refuse() {
    for unexpected in "$@"; do
        if grep -qF -- "$unexpected" out.txt; then
            echo "unexpected: $unexpected"
            grep -v '%' out.txt
            return 1
        fi
    done
}
