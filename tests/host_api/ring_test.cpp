// The ring of status texts: each message points at its own text, which stays as it was
// posted while later texts are posted, so a host that reads late reads its own.
#include <algorithm>
#include <atomic>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

// The guide's promise: a text stays as posted until this many later texts are posted.
constexpr size_t kRingDepth = 10240;

// A host that keeps only what each message carries, WPARAM unread, and reads the texts
// when it chooses to.
class LateReader {
public:
    LateReader()
    {
        m_window.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_DOWNLOAD_STATUS)
                m_received.emplace_back(wParam, lParam);
            return false;
        });
    }
    HWND hwnd() const { return m_window.hwnd(); }
    size_t count() const { return m_received.size(); }
    WPARAM pointer(size_t i) const { return m_received[i].first; }
    LPARAM code(size_t i) const { return m_received[i].second; }
    // The text of message `i`, read now.
    std::string TextNow(size_t i) const { return reinterpret_cast<const char*>(m_received[i].first); }
    // Pumps until a final code arrives after message `from`, and a little longer.
    bool WaitForFinalAfter(size_t from, DWORD timeoutMs = 60000)
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
            PumpMessages(10);
            for (size_t i = from; i < count(); ++i)
                if (code(i) == STATUS_FAILED || code(i) == STATUS_SUCCEEDED) {
                    PumpMessages(150);
                    return true;
                }
        }
        return false;
    }

private:
    std::vector<std::pair<WPARAM, LPARAM>> m_received;
    HostWindow m_window{false};  // reads no text as the message arrives
};

class RingTest : public DeviceHostTest {
protected:
    RingTest()
    {
        posts.reset();  // one post log at a time
        posts = std::make_unique<PostLog>(dll->module(), reader.hwnd());
    }
    JobArgs ImageJob(size_t bytes) { return DeviceHostTest::ImageJob(bytes, reader.hwnd()); }
    // Message `i` of the reader next to the text it had as posted.
    void ExpectOwnText(size_t i, const std::vector<StatusMessage>& posted)
    {
        ASSERT_LT(i, posted.size());
        EXPECT_EQ(posted[i].text, reader.TextNow(i)) << "message " << i;
        EXPECT_EQ(posted[i].code, reader.code(i)) << "message " << i;
    }
    LateReader reader;
};

// A job of 11,200 blocks posts more messages than the ring has slots before the host
// reads any: every one still reads as posted, since a repeated text shares its slot.
TEST_F(RingTest, AFailureReasonAndTheFinalTextStayReadableThroughMoreLaterPostsThanTheRingHasSlots)
{
    device.SetVolume(kDrive, VolumeKind::Absent);
    Write(ImageJob(4096));
    ASSERT_TRUE(reader.WaitForFinalAfter(0));
    dll->CancelDownload();
    const size_t failed = reader.count();
    ASSERT_EQ(3u, failed);

    device.SetVolume(kDrive, VolumeKind::Device);
    Write(ImageJob(11200 * 4096));
    ASSERT_TRUE(reader.WaitForFinalAfter(failed));
    dll->CancelDownload();
    ASSERT_GT(reader.count() - failed, kRingDepth);

    EXPECT_EQ("Wait USB device to download boot.bin ...", reader.TextNow(0));
    EXPECT_EQ("USB device open failed.", reader.TextNow(1));
    EXPECT_EQ(STATUS_FAILED, reader.code(1));
    EXPECT_EQ("Write fail.", reader.TextNow(2));
    EXPECT_EQ(STATUS_FAILED, reader.code(2));
    const std::vector<StatusMessage> posted = posts->statuses();
    ASSERT_EQ(posted.size(), reader.count()) << "the ring changes no count";
    std::vector<WPARAM> slots;  // one per text that differs from the one before
    for (size_t i = 0; i < reader.count(); ++i) {
        ExpectOwnText(i, posted);
        if (i > 0 && posted[i].text == posted[i - 1].text)
            EXPECT_EQ(reader.pointer(i - 1), reader.pointer(i)) << "a repeated text took a slot of its own";
        else
            slots.push_back(reader.pointer(i));
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots.end(), std::adjacent_find(slots.begin(), slots.end())) << "two texts share a slot";
    EXPECT_LT(slots.size(), 100u) << "a job takes a slot per text, not per block";
    EXPECT_EQ("Write success.", reader.TextNow(reader.count() - 1));
}

// The first text survives the ring's depth less one later texts; the next text takes its
// slot. Refusals at the export post one message each; two refusals of different texts in
// turn take a slot each.
TEST_F(RingTest, ATextStaysAsPostedForTheRingsDepthLessOneLaterTexts)
{
    JobArgs noMode = ImageJob(4096);
    noMode.mode = 4;
    JobArgs mediaType3 = ImageJob(4096);
    mediaType3.flags = 3;
    for (size_t i = 0; i < kRingDepth; ++i) {
        Write(i % 2 == 0 ? noMode : mediaType3);
        if (i % 256 == 0)
            PumpMessages(0);  // a host that keeps up with its queue, reading nothing
    }
    PumpMessages(50);
    ASSERT_EQ(kRingDepth, reader.count());
    EXPECT_EQ("The job mode is not supported.", reader.TextNow(0));
    EXPECT_EQ("The Storage Media Type not support.", reader.TextNow(kRingDepth - 1));
    std::vector<WPARAM> slots;
    for (size_t i = 0; i < kRingDepth; ++i)
        slots.push_back(reader.pointer(i));
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots.end(), std::adjacent_find(slots.begin(), slots.end())) << "two texts share a slot";

    Write(mediaType3);
    Write(mediaType3);
    PumpMessages(50);
    ASSERT_EQ(kRingDepth + 2, reader.count());
    EXPECT_EQ(reader.pointer(kRingDepth - 1), reader.pointer(kRingDepth)) << "a repeated text shares its slot";
    EXPECT_EQ(reader.pointer(kRingDepth), reader.pointer(kRingDepth + 1));
    Write(noMode);
    PumpMessages(50);
    ASSERT_EQ(kRingDepth + 3, reader.count());
    EXPECT_EQ(reader.pointer(0), reader.pointer(kRingDepth + 2)) << "the slot comes round after the depth";
    EXPECT_EQ("The Storage Media Type not support.", reader.TextNow(1)) << "the second text still stands";
}

// While one thread is inside the DLL's PostMessageA for a job, another thread's post (a
// refusal at the export) goes out at once: no lock of the DLL is held across a post.
TEST_F(RingTest, AThreadInsideAPostKeepsNoOtherThreadFromPosting)
{
    JobArgs mediaType3 = ImageJob(4096);
    mediaType3.flags = 3;
    std::atomic<bool> otherPosted{false};
    bool postedMeanwhile = false;
    posts->OnFirst([](const PostCall& call) { return call.text == "Wait USB device to download boot.bin ..."; },
                   [&](const PostCall&) {
                       // Still inside the worker's call of PostMessageA.
                       std::thread other([&] {
                           dll->Write(0x03, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, reader.hwnd(), 1, 0, 0, 0);
                           otherPosted = true;
                       });
                       for (DWORD start = GetTickCount(); !otherPosted && GetTickCount() - start < 3000;)
                           Sleep(5);
                       postedMeanwhile = otherPosted;
                       other.join();
                   });
    Write(ImageJob(4096));
    ASSERT_TRUE(reader.WaitForFinalAfter(0));
    dll->CancelDownload();
    EXPECT_TRUE(postedMeanwhile) << "the other thread's post waited for the worker's";
    EXPECT_EQ("The Storage Media Type not support.", reader.TextNow(1));
}

}  // namespace
