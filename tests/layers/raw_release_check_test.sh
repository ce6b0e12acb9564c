#!/bin/sh
# The raw-release check on a small tree of its own, made in DIR: a raw call outside the
# owner library is named by file and line; names that are no calls (comments, quoted
# import names, decltype, member calls) and the calls of a listed file pass; a listed
# file without a raw call is named too. Prints what the check said when it is not that.
#
#   raw_release_check_test.sh CHECK DIR
set -u
check=$1
tree=$2
rm -rf "$tree"
mkdir -p "$tree/src/framework" "$tree/tools" "$tree/tests" "$tree/bench" "$tree/build"

cat >"$tree/src/framework/handle.h" <<'EOF'
struct KernelHandleTraits {
    static void Release(HANDLE handle) { CloseHandle(handle); }
};
EOF
cat >"$tree/tools/mentions.cpp" <<'EOF'
// CloseHandle(h) in a comment
/* FreeLibrary(module)
   LeaveCriticalSection(&cs) */
const char* names[] = {"CloseHandle", "FindClose(x)"};
auto real = reinterpret_cast<decltype(&CloseHandle)>(Original("CloseHandle"));
int a = owner.FreeLibrary(1) + owner->RegCloseKey(2);
EOF
cat >"$tree/tools/leaks.cpp" <<'EOF'
void Leaks(HANDLE file, HMODULE module, CRITICAL_SECTION* cs)
{
    CloseHandle(file); /* and */ ::FreeLibrary (module);
    if (TryEnterCriticalSection(cs))
        LeaveCriticalSection(cs);  // by hand
}
EOF
cat >"$tree/tests/c_host.c" <<'EOF'
int main(void) { FreeLibrary(LoadLibraryA("x.dll")); return 0; }
EOF
cat >"$tree/bench/tidy.cpp" <<'EOF'
void Tidy() {}
EOF
# A build tree (it has a CMakeCache.txt) is not the project's source.
: >"$tree/build/CMakeCache.txt"
cat >"$tree/build/generated.cpp" <<'EOF'
void Generated(HANDLE h) { CloseHandle(h); }
EOF
cat >"$tree/exceptions.txt" <<'EOF'
# a comment line
tests/c_host.c   a C host
bench/tidy.cpp   once had a raw call
EOF

cat >"$tree/expected.txt" <<'EOF'
tools/leaks.cpp:3: CloseHandle called raw, outside the owner library (framework/handle.h, framework/lock.h)
tools/leaks.cpp:3: FreeLibrary called raw, outside the owner library (framework/handle.h, framework/lock.h)
tools/leaks.cpp:4: TryEnterCriticalSection called raw, outside the owner library (framework/handle.h, framework/lock.h)
tools/leaks.cpp:5: LeaveCriticalSection called raw, outside the owner library (framework/handle.h, framework/lock.h)
bench/tidy.cpp: listed as an exception, but it calls none of the releases raw any more
EOF
sh "$check" "$tree" "$tree/exceptions.txt" >"$tree/said.txt" 2>&1
rc=$?
if [ $rc -ne 1 ] || ! cmp -s "$tree/expected.txt" "$tree/said.txt"; then
    echo "FAIL: the check ended with $rc and said:"
    cat "$tree/said.txt"
    echo "expected exit 1 and:"
    cat "$tree/expected.txt"
    exit 1
fi
echo "the check named each raw call and the stale exception, and nothing else"
