#!/bin/sh
# The fence around the owner library: outside src/framework/handle.h and lock.h, no source
# of the project releases a handle, a library, a search, a registry key or a mapped view,
# nor enters, leaves, makes or deletes a critical section, by calling the system itself.
# A call left raw would be a second release idiom, with no one to say it runs once.
#
#   raw_release_check.sh ROOT EXCEPTIONS
#
# Reads every C and C++ source under ROOT (build trees, dist/ and .git/ aside), with
# comments and literals blanked, so that a name in a comment, an import table's name in
# quotes or decltype(&CloseHandle) pass: only a name followed by "(" is a call.
# EXCEPTIONS lists the files that must keep raw calls, one a line: the path from ROOT,
# then the reason. Fails, naming file and line, for a raw call in a file not listed, and
# for a listed file that no longer holds one (its exception would outlive its reason).
set -u
root=$1
exceptions=$2
library="src/framework/handle.h src/framework/lock.h"
calls='CloseHandle|FreeLibrary|EnterCriticalSection|TryEnterCriticalSection|LeaveCriticalSection|InitializeCriticalSection|InitializeCriticalSectionAndSpinCount|DeleteCriticalSection|CloseServiceHandle|FindClose|RegCloseKey|UnmapViewOfFile'

cd "$root" || exit 2
[ -r "$exceptions" ] || { echo "cannot read the exceptions $exceptions"; exit 2; }
sources=$(find . \( -path ./.git -o -path ./dist -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
[ -n "$sources" ] || { echo "no sources under $root"; exit 2; }

# file:line:name for every raw call.
hits=$(printf '%s\n' $sources | xargs awk -v calls="$calls" '
FNR == 1 { inBlock = 0 }
{
    line = $0
    if (!inBlock && index(line, "/*") == 0 && line !~ calls)
        next
    code = ""
    n = length(line)
    for (i = 1; i <= n; ) {
        if (inBlock) {
            end = index(substr(line, i), "*/")
            if (end == 0)
                break
            i += end + 1
            inBlock = 0
            continue
        }
        two = substr(line, i, 2)
        if (two == "//")
            break
        if (two == "/*") {
            inBlock = 1
            i += 2
            continue
        }
        c = substr(line, i, 1)
        if (c == "\"" || c == "\047") {
            for (i++; i <= n && substr(line, i, 1) != c; i++)
                if (substr(line, i, 1) == "\\")
                    i++
            i++
            code = code " "
            continue
        }
        code = code c
        i++
    }
    rest = " " code
    while (match(rest, "[^A-Za-z0-9_.>](::)?(" calls ")[ \t]*\\(")) {
        name = substr(rest, RSTART + 1, RLENGTH - 1)
        sub(/^::/, "", name)
        sub(/[ \t]*\($/, "", name)
        print FILENAME ":" FNR ":" name
        rest = substr(rest, RSTART + RLENGTH)
    }
}')

listed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$exceptions" | awk '{print $1}')
failed=0
for hit in $hits; do
    file=${hit%%:*}
    case " $library " in *" $file "*) continue ;; esac
    if printf '%s\n' $listed | grep -qx "$file"; then
        continue
    fi
    where=${hit%:*}
    echo "$where: ${hit##*:} called raw, outside the owner library (framework/handle.h, framework/lock.h)"
    failed=1
done
for file in $listed; do
    if ! printf '%s\n' $hits | grep -q "^$file:"; then
        echo "$file: listed as an exception, but it calls none of the releases raw any more"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "no raw release outside the owner library ($(printf '%s\n' $listed | grep -c .) files excepted)"
exit $failed
