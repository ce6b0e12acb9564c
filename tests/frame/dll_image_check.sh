#!/bin/sh
# The shipped DLL as the linker left it: an i386 image exporting the four functions and
# the four of the host API under their plain names with ordinals 1 to 8, importing system DLLs only (the
# compiler runtime is linked in, so no libgcc, libstdc++ or libwinpthread).
set -u
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }

echo "$dump" | grep -q 'file format pei-i386' || fail "not an i386 image"

echo "$dump" | grep -Eq '^Ordinal Base[[:space:]]+1$' || fail "the ordinals do not start at 1"
# Each name with its ordinal less the base.
exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
for entry in "1 CancelDownload" "2 Write" "3 WriteSysDiskOnly" "4 WriteToRemovableDisk" \
             "5 SelectDeviceDrive" "6 ListDevices" "7 SetHostOptions" "8 GetJobReport" "9 WaitForJobEnd" "10 ListDevicesAmong"; do
    set -- $entry
    echo "$exports" | grep -Eq "\[ *$(($1 - 1))\] $2\$" || fail "export $2 with ordinal $1 missing"
done
count=$(echo "$exports" | grep -Ec '^[[:space:]]*\[ *[0-9]+\]')
[ "$count" -eq 10 ] || fail "$count exports instead of 10"

imports=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no imports found"
for name in $imports; do
    case "$name" in
        kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|advapi32.dll|msvcrt.dll|api-ms-win-crt-*.dll) ;;
        *) fail "imports $name" ;;
    esac
done
[ $status -eq 0 ] && echo "ok: i386, exports 1..8, imports: $(echo $imports)"
exit $status
