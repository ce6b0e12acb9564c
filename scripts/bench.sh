#!/bin/sh
# Runs every benchmark program (bench_*.exe under the build folder) and prints its figures.
set -eu
. "$(dirname "$0")/wine-env.sh"
found=0
for exe in $(find "$TOLVA_BUILD/bench" -name 'bench_*.exe' 2>/dev/null | sort); do
    found=1
    echo "== $(basename "$exe" .exe)"
    (cd "$(dirname "$exe")" && wine "$exe" "$@")
done
[ "$found" = 1 ] || echo "no benchmark built"
