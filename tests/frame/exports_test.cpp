// The call frame of the shipped DLL: exports, the media-type refusal, the status protocol.
#include <gtest/gtest.h>

#include <cstdint>

#include "TolvaWriter.h"
#include "harness/dialog_watcher.h"
#include "harness/dist_dll.h"
#include "host_window.h"
#include "message_box_log.h"
#include "harness/watchdog.h"

// Calls `fn` with `count` 32-bit arguments pushed right to left on a 16-byte aligned
// stack and stores in *stackDelta how far ESP moved across the call: 0 when the callee
// removed its arguments (stdcall), -4 x count when it left them to the caller (cdecl).
extern "C" uint32_t CallMeasuringStack(const void* fn, const uint32_t* args, uint32_t count, int32_t* stackDelta);
asm(".text\n"
    ".globl _CallMeasuringStack\n"
    "_CallMeasuringStack:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 12(%ebp), %esi\n"  // args
    "    movl 16(%ebp), %ecx\n"  // count
    "    andl $-16, %esp\n"
    "    leal (,%ecx,4), %eax\n"
    "    negl %eax\n"
    "    andl $15, %eax\n"
    "    subl %eax, %esp\n"  // so that ESP is aligned once the arguments are pushed
    "    movl %esp, %edi\n"  // ESP before the arguments
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    pushl -4(%esi,%ecx,4)\n"
    "    decl %ecx\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    movl %esp, %ecx\n"
    "    subl %edi, %ecx\n"  // ESP after the call, relative to before the arguments
    "    movl 20(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

namespace {

int __cdecl CdeclSum(int a, int b, int c) { return a + b + c; }
int __stdcall StdcallSum(int a, int b, int c) { return a + b + c; }

TEST(Exports, ByNameAndOrdinal)
{
    DistDll dll;
    ASSERT_NE(dll.module(), nullptr);
    const struct {
        const char* name;
        WORD ordinal;
    } exports[] = {{"CancelDownload", 1}, {"Write", 2}, {"WriteSysDiskOnly", 3}, {"WriteToRemovableDisk", 4}};
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(dll.module(), e.name);
        FARPROC byOrdinal = GetProcAddress(dll.module(), MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
    }
}

TEST(Exports, TheStackMeasureTellsTheConventionsApart)
{
    const uint32_t args[] = {1, 2, 3};
    int32_t delta = 1;
    EXPECT_EQ(CallMeasuringStack(reinterpret_cast<const void*>(&CdeclSum), args, 3, &delta), 6u);
    EXPECT_EQ(delta, -12);
    EXPECT_EQ(CallMeasuringStack(reinterpret_cast<const void*>(&StdcallSum), args, 3, &delta), 6u);
    EXPECT_EQ(delta, 0);
}

TEST(Exports, EveryExportRemovesItsOwnArguments)
{
    DistDll dll;
    ASSERT_NE(dll.module(), nullptr);
    // The write calls are refused at once (media type 3, modeless, no host window).
    const uint32_t write[13] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const uint32_t sysDiskOnly[12] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const uint32_t removable[13] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        WORD ordinal;
        const uint32_t* args;
        uint32_t count;
        uint32_t result;
    } calls[] = {
        {"CancelDownload", 1, nullptr, 0, 0},
        {"Write", 2, write, 13, 1},
        {"WriteSysDiskOnly", 3, sysDiskOnly, 12, 1},
        {"WriteToRemovableDisk", 4, removable, 13, 1},
    };
    for (const auto& c : calls) {
        for (const void* fn : {reinterpret_cast<const void*>(GetProcAddress(dll.module(), c.name)),
                               reinterpret_cast<const void*>(GetProcAddress(dll.module(), MAKEINTRESOURCEA(c.ordinal)))}) {
            ASSERT_NE(fn, nullptr) << c.name;
            int32_t delta = 1;
            EXPECT_EQ(CallMeasuringStack(fn, c.args, c.count, &delta), c.result) << c.name;
            EXPECT_EQ(delta, 0) << c.name << " left " << -delta << " bytes on the stack";
        }
    }
}

// The three write exports with a given `flags`, host window and `modal`, arguments
// that name nothing otherwise.
struct WriteExport {
    const char* name;
    int (*call)(DistDll& dll, unsigned flags, HWND host, int modal);
};

const WriteExport kWriteExports[] = {
    {"Write",
     [](DistDll& d, unsigned f, HWND h, int m) {
         return d.Write(f, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, h, 1, 0, 0, m);
     }},
    {"WriteSysDiskOnly",
     [](DistDll& d, unsigned f, HWND h, int m) {
         return d.WriteSysDiskOnly(f, nullptr, nullptr, nullptr, 0, nullptr, 0, h, 1, 0, 0, m);
     }},
    {"WriteToRemovableDisk",
     [](DistDll& d, unsigned f, HWND h, int m) {
         return d.WriteToRemovableDisk("", f, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, h, 0, 0, m);
     }},
};

constexpr char kRefusal[] = "The Storage Media Type not support.";
const unsigned kRefusedFlags[] = {3, 7, 0x83};
const unsigned kAcceptedFlags[] = {0, 1, 2, 0x08, 0x0A, 0x81, 0xFFFFFFFCu};

class MediaType : public testing::TestWithParam<WriteExport> {};

TEST_P(MediaType, ModelessRefusalIsOneFailedStatusWithTheText)
{
    DistDll dll;
    HostWindow host;
    for (unsigned flags : kRefusedFlags) {
        SCOPED_TRACE(flags);
        size_t before = host.messages().size();
        EXPECT_EQ(GetParam().call(dll, flags, host.hwnd(), 0), 1);
        host.Pump(100);
        ASSERT_EQ(host.messages().size(), before + 1) << Describe(host.messages());
        EXPECT_EQ(host.messages().back().text, kRefusal);
        EXPECT_EQ(host.messages().back().code, STATUS_FAILED);
    }
}

TEST_P(MediaType, ModalRefusalIsABoxOwnedByTheHostAndNoStatusMessage)
{
    DistDll dll;
    HostWindow host;
    MessageBoxLog boxes(dll.module());
    ASSERT_TRUE(boxes.active());
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);
    for (unsigned flags : kRefusedFlags)
        EXPECT_EQ(GetParam().call(dll, flags, host.hwnd(), 1), 1) << flags;
    host.Pump(100);
    EXPECT_TRUE(host.messages().empty()) << Describe(host.messages());
    auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), std::size(kRefusedFlags));
    for (const auto& c : calls) {
        EXPECT_EQ(c.text, kRefusal);
        EXPECT_EQ(c.caption, "Warnning");
        EXPECT_EQ(c.type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(c.owner, host.hwnd());
    }
}

TEST_P(MediaType, OtherValuesAreNotRefused)
{
    DistDll dll;
    HostWindow host;
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);  // whatever the job itself may report
    Watchdog dog("modeless calls to return");
    for (unsigned flags : kAcceptedFlags) {
        EXPECT_EQ(GetParam().call(dll, flags, host.hwnd(), 0), 1) << flags;
        dll.CancelDownload();  // a device job that has started is stopped again
    }
    host.Pump(100);
    for (const auto& m : host.messages())
        EXPECT_NE(m.text, kRefusal);
    for (const auto& b : watcher.boxes())
        EXPECT_NE(b.caption, "Warnning") << b.text;
}

INSTANTIATE_TEST_SUITE_P(Exports, MediaType, testing::ValuesIn(kWriteExports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Exports, ModalJobPostsNothingToTheHost)
{
    DistDll dll;
    HostWindow host;
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);
    watcher.PressOn("Writer Dialog", IDCANCEL);
    Watchdog dog("a modal removable-disk call to return");
    EXPECT_EQ(dll.WriteToRemovableDisk("", 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, host.hwnd(), 0, 0, 1),
              1);
    host.Pump(200);
    EXPECT_TRUE(host.messages().empty()) << Describe(host.messages());
}

TEST(Exports, CancelDownloadWithoutAJobAndTwiceReturnsZero)
{
    DistDll dll;
    EXPECT_EQ(dll.CancelDownload(), 0u);
    EXPECT_EQ(dll.CancelDownload(), 0u);
    dll.Write(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, 1, 0, 0, 0);  // a modeless device job
    EXPECT_EQ(dll.CancelDownload(), 0u);
    EXPECT_EQ(dll.CancelDownload(), 0u);
}

// A host window that is gone, or none at all: the calls report what they can and
// nothing crashes.
TEST(Exports, NoOrDestroyedHostWindowIsSafe)
{
    DistDll dll;
    HWND destroyed;
    {
        HostWindow gone;
        destroyed = gone.hwnd();
    }
    ASSERT_FALSE(IsWindow(destroyed));
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);
    Watchdog dog("calls without a host window to return");
    for (HWND host : {static_cast<HWND>(nullptr), destroyed}) {
        for (const auto& e : kWriteExports) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.call(dll, 3, host, 0), 1);
            EXPECT_EQ(e.call(dll, 0, host, 0), 1);
            dll.CancelDownload();
        }
    }
    PumpMessages(100);  // nothing was posted to this thread instead
    // A modal refusal still shows its box, without an owner that no longer exists.
    EXPECT_EQ(dll.Write(3, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, destroyed, 1, 0, 0, 1), 1);
    bool shown = false;
    for (const auto& b : watcher.boxes())
        if (b.caption == "Warnning" && b.text == kRefusal) {
            shown = true;
            EXPECT_EQ(b.owner, nullptr);
        }
    EXPECT_TRUE(shown) << "the refusal box was not shown";
}

}  // namespace
