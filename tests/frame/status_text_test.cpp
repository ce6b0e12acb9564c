// The status texts posted to hosts: every text fits its 512-byte slot, NUL included.
#include <gtest/gtest.h>

#include <string>

#include "jobs/status_protocol.h"
#include "host_window.h"

namespace {

TEST(StatusText, IsCutToFitItsSlotAndPostedWithIt)
{
    const struct {
        size_t length, kept;
    } cases[] = {{0, 0}, {1, 1}, {510, 510}, {511, 511}, {512, 511}, {4096, 511}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        HostWindow host;
        std::string text(c.length, 'a');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        PostStatusToHost(host.hwnd(), text.c_str(), 42);
        ASSERT_TRUE(host.WaitForCount(1, 2000));
        EXPECT_EQ(host.messages().back().text, text.substr(0, c.kept));
        EXPECT_EQ(host.messages().back().code, 42);
    }
}

TEST(StatusText, NullTextAndNullWindowAreSafe)
{
    HostWindow host;
    PostStatusToHost(host.hwnd(), nullptr, STATUS_FAILED);
    ASSERT_TRUE(host.WaitForCount(1, 2000));
    EXPECT_EQ(host.messages().back().text, "");
    PostStatusToHost(nullptr, "lost", STATUS_FAILED);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_DOWNLOAD_STATUS, WM_DOWNLOAD_STATUS, PM_REMOVE))
        << "a status message went to this thread instead of a window";
}

}  // namespace
