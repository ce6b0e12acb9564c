#!/bin/sh
# Windows XP SP3 as the DLL's floor: every function in the shipped DLL's import table must
# be on the list (xp_sp3_imports.txt), and every floor on the list must be one that XP SP3
# meets. A function the list lacks fails: look up its Requirements table, and add it only
# when XP SP3 has it.
#   xp_imports_check.sh DLL LIST
set -u
dll=$1
list=$2
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
[ -r "$list" ] || { echo "FAIL: cannot read $list"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }

# "dll function", one a line, DLL names in lower case.
imports=$(printf '%s\n' "$dump" | awk '
    /^The Import Tables/ { on = 1 }
    /^(There is an export table|The Export Tables|PE File Base Relocations)/ { on = 0 }
    on && /DLL Name:/ { dll = tolower($3) }
    on && /^\t[0-9a-f]+\t/ { print dll, $3 }')
[ -n "$imports" ] || fail "no imports found in $dll"

entries=$(sed 's/#.*//' "$list" | awk 'NF { dll = tolower($1); fn = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print dll, fn, $0 }')

# What Windows XP SP3 meets: its own and older versions, and the system DLLs it ships.
printf '%s\n' "$entries" | while read -r dll fn floor; do
    case "$floor" in
        "Windows 2000 Professional"|"Windows XP"|"Windows XP SP1"|"Windows XP SP2"|"Windows XP SP3") ;;
        "Comctl32.dll 4.70"|"Comctl32.dll 5.80"|"Comctl32.dll 5.81"|"Comctl32.dll 5.82"|"Comctl32.dll 6.0") ;;
        "msvcrt.dll of Windows XP") ;;
        *) echo "FAIL: the list gives $dll $fn the floor \"$floor\", which Windows XP SP3 does not meet" ;;
    esac
done | grep FAIL && status=1

listed=$(printf '%s\n' "$entries" | awk '{ print $1, $2 }')
for import in $(printf '%s\n' "$imports" | tr ' ' '!'); do
    dll=${import%%!*}
    fn=${import#*!}
    printf '%s\n' "$listed" | grep -qxF "$dll $fn" || fail "$dll imports $fn, which is not on $list"
done
for entry in $(printf '%s\n' "$listed" | tr ' ' '!'); do
    printf '%s\n' "$imports" | grep -qxF "$(printf '%s\n' "$entry" | tr '!' ' ')" || echo "note: listed, no longer imported: $entry"
done

count=$(printf '%s\n' "$imports" | wc -l)
[ $status -eq 0 ] && echo "ok: all $count imports are on the list of Windows XP SP3"
exit $status
