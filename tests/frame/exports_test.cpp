// The call frame of the shipped DLL: exports, the media-type refusal, the status protocol.
#include <gtest/gtest.h>

#include "TolvaWriter.h"
#include "harness/dialog_watcher.h"
#include "harness/dist_dll.h"
#include "harness/host_window.h"
#include "harness/message_box_log.h"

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

TEST(Exports, ModelessMediaTypeRefusal)
{
    DistDll dll;
    HostWindow host;
    EXPECT_EQ(dll.Write(3, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, host.hwnd(), 1, 0, 0, 0), 1);
    ASSERT_TRUE(host.WaitForFinal(2000));
    ASSERT_EQ(host.messages().size(), 1u) << Describe(host.messages());
    EXPECT_EQ(host.messages()[0].text, "The Storage Media Type not support.");
    EXPECT_EQ(host.messages()[0].code, STATUS_FAILED);
}

TEST(Exports, ModalMediaTypeRefusal)
{
    DistDll dll;
    HostWindow host;
    MessageBoxLog boxes(dll.module());
    DialogWatcher watcher;
    watcher.PressOn("Warnning", IDOK);
    EXPECT_EQ(dll.Write(7, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, host.hwnd(), 1, 0, 0, 1), 1);
    auto calls = boxes.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "The Storage Media Type not support.");
    EXPECT_EQ(calls[0].caption, "Warnning");
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(calls[0].owner, host.hwnd());
}
