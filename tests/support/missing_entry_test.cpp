// A FileAttributes.dll beside this program that lacks GetFileLen: every GetFileLength
// call shows the lookup's box (caption "File Attributes", no owner) and gives -1.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "harness/dialog_watcher.h"
#include "harness/temp_dir.h"
#include "message_box_log.h"
#include "support/file_length.h"

namespace {

// Gives the description in the system's own words and language, with its closing line break, or an
// empty string if there is none.
std::string SystemText(DWORD code)
{
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
                   nullptr);
    std::string copy = text ? text : "";
    LocalFree(text);
    return copy;
}

}  // namespace

TEST(MissingEntry, EveryCallShowsTheBoxAndGivesMinusOne)
{
    HMODULE lib = GetModuleHandleA("FileAttributes.dll");
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(GetProcAddress(lib, "GetFileLen"), nullptr);
    char libFile[MAX_PATH] = {};
    GetModuleFileNameA(lib, libFile, MAX_PATH);

    const std::string dir = NewTempDir("missing-entry");
    const std::string path = dir + "image.bin";
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(100, 4)));
    MessageBoxLog log(GetModuleHandleA(nullptr));
    ASSERT_TRUE(log.active());
    DialogWatcher watcher;
    watcher.PressOn("File Attributes", IDOK);

    EXPECT_EQ(GetFileLength(path.c_str()), -1);
    EXPECT_EQ(GetFileLength(path.c_str()), -1);

    const std::string text = std::string("Get 'GetFileLen()' address from '") + libFile +
                             "' failed !\r\nError Code 127: " + SystemText(127);
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto seen = watcher.boxes();
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].text, text);
        EXPECT_EQ(calls[i].caption, "File Attributes");
        EXPECT_EQ(calls[i].owner, nullptr);
        EXPECT_EQ(calls[i].type, static_cast<UINT>(MB_OK));
        EXPECT_EQ(seen[i].caption, "File Attributes");
        EXPECT_EQ(seen[i].text, text);
        EXPECT_EQ(seen[i].owner, nullptr);
    }
}
