// A host whose queue is full (Windows' quota of posted messages): progress may be dropped,
// but a job's failure texts and its last message arrive once the host reads again, each
// with its own text, and a cancel from the host's own thread ends the DLL's wait.
#include <functional>

#include "TolvaWriter.h"
#include "device_host.h"
#include "post_quota.h"

namespace {

// A host that records what each message carries, counts it as taken off its queue, and
// reads the texts when it chooses to.
class QueueReader {
public:
    explicit QueueReader(std::function<void()> taken)
    {
        m_window.SetHandler([this, taken](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_DOWNLOAD_STATUS)
                return false;
            taken();
            m_received.emplace_back(wParam, lParam);
            return false;
        });
    }
    HWND hwnd() const { return m_window.hwnd(); }
    size_t count() const { return m_received.size(); }
    LPARAM code(size_t i) const { return m_received[i].second; }
    std::string TextNow(size_t i) const { return reinterpret_cast<const char*>(m_received[i].first); }
    // "text|code" of every message, with the texts read now.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < count(); ++i)
            lines.push_back(TextNow(i) + "|" + std::to_string(static_cast<long>(code(i))));
        return lines;
    }
    // Pumps until a job's last message (a final code after which nothing comes for 300 ms).
    bool WaitForLast() { return m_window.WaitForFinal(60000, 300); }

private:
    std::vector<std::pair<WPARAM, LPARAM>> m_received;
    HostWindow m_window{false};
};

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 60000)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(5))
        if (done())
            return true;
    return false;
}

class FullQueueTest : public DeviceHostTest {
protected:
    FullQueueTest()
    {
        posts.reset();  // one post log at a time; the quota stands in front of it
        posts = std::make_unique<PostLog>(dll->module(), reader.hwnd());
        quota = std::make_unique<PostQuota>(dll->module(), reader.hwnd());
    }
    JobArgs ImageJob(size_t bytes) { return DeviceHostTest::ImageJob(bytes, reader.hwnd()); }
    // Waits (reading nothing) until the DLL is posting a job's end into the full queue
    // again and again, and a while longer.
    void StopReadingUntilAnEndWaits()
    {
        ASSERT_TRUE(WaitUntil([this] { return quota->refusedEnds() > 0; })) << quota->refused() << " refused";
        Sleep(300);
    }
    DWORD JobState()
    {
        DWORD serial = 0;
        return dll->WaitForJobEnd(TOLVA_JOB_DEVICE, 0, &serial);
    }

    QueueReader reader{[this] { quota->Taken(); }};
    std::unique_ptr<PostQuota> quota;
};

TEST_F(FullQueueTest, TheLastMessageArrivesAfterTheHostStopsReadingForLongerThanTheJob)
{
    ASSERT_TRUE(quota->active());
    Write(ImageJob(11200 * 4096));  // a progress message per block: more than the quota
    StopReadingUntilAnEndWaits();
    EXPECT_EQ(TOLVA_JOB_RUNNING, JobState()) << "the worker waits to deliver its last message";
    EXPECT_GT(quota->refused(), 1000u) << "progress beyond the quota is dropped";

    ASSERT_TRUE(reader.WaitForLast());
    ASSERT_GE(reader.count(), PostQuota::WINDOWS_DEFAULT);
    EXPECT_EQ("Write success.|-2", reader.Lines().back());
    EXPECT_EQ(posts->hostStatus(), reader.Lines()) << "every text read late is its own post's";
    DWORD serial = 0;
    EXPECT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &serial));
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof(report);
    ASSERT_EQ(0, dll->GetJobReport(&report));
    EXPECT_EQ(0, report.result);
    EXPECT_EQ(serial, report.jobSerial);
}

TEST_F(FullQueueTest, FailureTextsArriveInOrderThroughAQueueThatOthersFilled)
{
    quota->FillWithOthers(PostQuota::WINDOWS_DEFAULT);
    device.SetVolume(kDrive, VolumeKind::Absent);
    Write(ImageJob(4096));
    StopReadingUntilAnEndWaits();
    quota->ReadOthers();
    ASSERT_TRUE(reader.WaitForLast());
    // The search's progress text went while the queue was full; the failures waited.
    const std::vector<std::string> expected = {"USB device open failed.|-1", "Write fail.|-1"};
    EXPECT_EQ(expected, reader.Lines());
    EXPECT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, nullptr));
}

TEST_F(FullQueueTest, ACancelFromTheHostsOwnThreadEndsTheWaitAndTellsTheEndByItsReturn)
{
    quota->FillWithOthers(PostQuota::WINDOWS_DEFAULT);
    Write(ImageJob(8192));
    StopReadingUntilAnEndWaits();
    EXPECT_EQ(TOLVA_JOB_RUNNING, JobState());
    EXPECT_EQ(0u, dll->CancelDownload()) << "the worker has ended";
    EXPECT_EQ(TOLVA_JOB_ENDED, JobState());
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof(report);
    ASSERT_EQ(0, dll->GetJobReport(&report));
    EXPECT_EQ(0, report.result) << "the data had landed before the last message waited";
    EXPECT_STREQ("Write success.", report.finalText);
    quota->ReadOthers();
    PumpMessages(100);
    EXPECT_TRUE(reader.Lines().empty()) << "a message given up is not posted later";
}

// The guide's way to learn a job's end without reading messages: a wait on the host's own
// thread, whose queue is full meanwhile. The last message cannot go out, and must not keep
// the worker, and with it the wait, for ever.
TEST_F(FullQueueTest, AHostThatWaitsForTheEndOnItsWindowsThreadIsToldTheEndByTheWait)
{
    quota->FillWithOthers(PostQuota::WINDOWS_DEFAULT);
    Write(ImageJob(8192));
    DWORD serial = 0;
    EXPECT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &serial));
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof(report);
    ASSERT_EQ(0, dll->GetJobReport(&report));
    EXPECT_EQ(serial, report.jobSerial);
    EXPECT_EQ(0, report.result);
    quota->ReadOthers();
    PumpMessages(100);
    EXPECT_TRUE(reader.Lines().empty()) << "a message given up is not posted later";
}

}  // namespace
