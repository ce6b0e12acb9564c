#!/bin/sh
# A Wine prefix of its own for the double-byte test: a process that runs in a Japanese
# locale rewrites its prefix's international settings and fonts, which must not reach
# the other tests sharing the project's prefix.
#   dbcs_prefix.sh ROOT BUILD start   copy the shared prefix once, start its server
#   dbcs_prefix.sh ROOT BUILD stop    stop that server
set -eu
TOLVA_ROOT=$1
TOLVA_BUILD=$2
export TOLVA_ROOT TOLVA_BUILD
. "$TOLVA_ROOT/scripts/wine-env.sh"
shared=$WINEPREFIX
dbcs=$TOLVA_BUILD/wineprefix-dbcs
export WINEPREFIX="$dbcs" LC_ALL=ja_JP.UTF-8

case "$3" in
start)
    if [ ! -f "$dbcs/.tolva-ready" ]; then
        rm -rf "$dbcs" "$dbcs.tmp"
        if [ -f "$shared/.tolva-ready" ]; then
            # Other tests create and delete their temp folders in the shared prefix
            # meanwhile: leave those out, and do not fail on a file that vanishes.
            mkdir -p "$dbcs.tmp"
            tar -C "$shared" --exclude='drive_c/users/*/Temp/*' --ignore-failed-read \
                --warning=no-file-changed --warning=no-file-removed -cf - . 2>/dev/null |
                tar -C "$dbcs.tmp" -xf -
            [ -f "$dbcs.tmp/.tolva-ready" ]
            mv "$dbcs.tmp" "$dbcs"
        else
            sh "$TOLVA_ROOT/scripts/wine-prefix.sh" </dev/null >/dev/null 2>&1
        fi
    fi
    # Detached from ctest's pipes, or ctest would wait for the server's end.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
