// Linked into every test program: a fault that no one handles, on any thread, ends the
// program with the fault's code. Under Wine the crash debugger that takes such a fault
// otherwise leaves the exit code 0, and ctest would count the crashed program as passed.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI EndWithTheFaultsCode(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    std::fprintf(stderr, "unhandled exception 0x%08lX at %p on thread %lu\n", record->ExceptionCode,
                 record->ExceptionAddress, GetCurrentThreadId());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

const LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = SetUnhandledExceptionFilter(&EndWithTheFaultsCode);

}  // namespace
