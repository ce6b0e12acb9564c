// The shared status text: every text fits the 512-byte buffer, NUL included.
#include <gtest/gtest.h>

#include <string>

#include "jobs/status_protocol.h"
#include "host_window.h"

namespace {

TEST(StatusText, IsCutToFitTheBufferAndPostedWithIt)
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
        ClearStatusText();
        PostStatusToHost(host.hwnd(), text.c_str(), 42);
        EXPECT_EQ(std::string(g_statusText), text.substr(0, c.kept));
        ASSERT_TRUE(host.WaitForCount(1, 2000));
        EXPECT_EQ(host.messages().back().text, text.substr(0, c.kept));
        EXPECT_EQ(host.messages().back().code, 42);
    }
}

TEST(StatusText, NullTextAndNullWindowAreSafe)
{
    SetStatusText("before");
    PostStatusToHost(nullptr, nullptr, STATUS_FAILED);
    EXPECT_STREQ(g_statusText, "");
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_DOWNLOAD_STATUS, WM_DOWNLOAD_STATUS, PM_REMOVE))
        << "a status message went to this thread instead of a window";
}

}  // namespace
