#!/bin/sh
# Builds the minimal host of the host guide from the guide's own text: the C block under
# "## A minimal C host" and the command that follows "build the host with", run as
# written in a folder where dist/ holds the shipped files.
#   guide_host_check.sh GUIDE DIST_DIR WORK_DIR
set -u
guide=$1
dist=$2
work=$3
fail() { echo "FAIL: $*"; exit 1; }

section=$(sed -n '/^## A minimal C host/,/^## /p' "$guide")
[ -n "$section" ] || fail "no section \"A minimal C host\" in $guide"
code=$(printf '%s\n' "$section" | sed -n '/^```c$/,/^```$/p' | sed '1d;$d')
[ -n "$code" ] || fail "no C block in the section"
# The command is the code span after "build the host with" (it may wrap lines).
command=$(printf '%s\n' "$section" | tr '\n' ' ' | sed -n 's/.*[Bb]uild the host with `\([^`]*\)`.*/\1/p')
[ -n "$command" ] || fail "no build command after \"build the host with\""

rm -rf "$work"
mkdir -p "$work"
ln -s "$dist" "$work/dist"
printf '%s\n' "$code" > "$work/host.c"
echo "building the guide's host: $command"
(cd "$work" && sh -c "$command") || fail "the guide's command does not build its host"
[ -f "$work/host.exe" ] || fail "the command left no host.exe"
echo "ok: the guide's minimal host builds as written"
