// The status texts posted to hosts: every text fits its 512-byte slot, NUL included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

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

// Both jobs post through the one ring, each from its own worker: every message still has
// a slot of its own and, read after all of them, its own text.
TEST(StatusText, TwoPostingThreadsEachGetTheirOwnSlots)
{
    constexpr int kPerThread = 4000;  // together within the ring's depth
    HostWindow host(false);
    std::vector<std::pair<WPARAM, LPARAM>> received;
    host.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DOWNLOAD_STATUS)
            received.emplace_back(wParam, lParam);
        return false;
    });
    auto poster = [&](char job) {
        for (int i = 0; i < kPerThread; ++i)
            PostStatusToHost(host.hwnd(), (std::string(1, job) + " " + std::to_string(i)).c_str(), job);
    };
    std::thread device(poster, 'D');
    std::thread disk(poster, 'K');
    device.join();
    disk.join();
    ASSERT_TRUE(host.WaitForCount(2 * kPerThread, 20000));
    std::set<WPARAM> slots;
    int next[2] = {0, 0};
    for (const auto& [text, code] : received) {
        slots.insert(text);
        const int job = code == 'D' ? 0 : 1;
        // Each thread's messages arrive in its order, each with its own text.
        EXPECT_EQ(std::string(1, static_cast<char>(code)) + " " + std::to_string(next[job]++),
                  reinterpret_cast<const char*>(text));
    }
    EXPECT_EQ(2u * kPerThread, slots.size());
}

}  // namespace
