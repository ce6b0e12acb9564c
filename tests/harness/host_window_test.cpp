// The test host's wait for a job's last message, on a window that served an earlier job.
#include <gtest/gtest.h>

#include <thread>

#include "TolvaWriter.h"
#include "host_window.h"

namespace {

char kText[] = "text";

TEST(HostWindowWait, AnEarlierJobsFinalDoesNotEndTheWaitForTheNextOne)
{
    HostWindow host;
    PostMessageA(host.hwnd(), WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(kText), STATUS_SUCCEEDED);
    ASSERT_TRUE(host.WaitForFinal(2000, 10));

    // The next job: a progress message now, its last one later than the settling time.
    PostMessageA(host.hwnd(), WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(kText), 50);
    std::thread job([&] {
        Sleep(300);
        PostMessageA(host.hwnd(), WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(kText), STATUS_FAILED);
    });
    bool ended = host.WaitForFinal(5000, 20);
    job.join();
    EXPECT_TRUE(ended);
    ASSERT_EQ(host.messages().size(), 3u) << "the wait returned before the next job's last message";
    EXPECT_EQ(host.messages().back().code, STATUS_FAILED);
}

TEST(HostWindowWait, WithoutANewFinalItTimesOut)
{
    HostWindow host;
    PostMessageA(host.hwnd(), WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(kText), STATUS_SUCCEEDED);
    ASSERT_TRUE(host.WaitForFinal(2000, 10));
    EXPECT_FALSE(host.WaitForFinal(200, 10));
}

}  // namespace
