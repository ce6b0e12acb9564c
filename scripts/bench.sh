#!/bin/sh
# Runs the jobs benchmark and prints its table: every job through the shipped DLL beside
# its fair ceiling. `bench.sh channel` runs the command channel's benchmark instead.
# Runs inside ./run's display and wineserver.
set -eu
. "$(dirname "$0")/wine-env.sh"

# The Linux pid of this prefix's wineserver (0 when not found): its working folder is
# named after the prefix's device and inode, server-DEV-INODE in hexadecimal.
server_pid() {
    folder=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
    for pid in $(pgrep wineserver 2>/dev/null); do
        case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
            */"$folder") echo "$pid"; return ;;
        esac
    done
    echo 0
}

name=jobs
[ "${1:-}" = channel ] && name=channel
exe="$TOLVA_BUILD/bench/$name/bench_$name.exe"
[ -f "$exe" ] || { echo "no benchmark built: $exe"; exit 1; }
cd "$(dirname "$exe")"
if [ "$name" = jobs ]; then
    # The CPUs this runs on, as `taskset -c LIST ./run bench` may have narrowed them:
    # away from other busy work, both sides of every pair meet fewer interruptions.
    echo "CPUs: $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
    wine "$exe" "$(server_pid)"
else
    wine "$exe"
fi
