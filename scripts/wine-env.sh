# Sourced: the environment every Wine process of this project runs in.
# A project-local 32-bit prefix under the build folder, no Mono/Gecko prompts, no debug noise.
TOLVA_ROOT=${TOLVA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
TOLVA_BUILD=${TOLVA_BUILD:-$TOLVA_ROOT/build}
export WINEPREFIX="${WINEPREFIX:-$TOLVA_BUILD/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
