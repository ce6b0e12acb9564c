// A host that unloads the DLL while a modeless job's worker still runs: right after the
// job's last message, while the worker returns or an upload's success box is open, and
// in the middle of a job. The worker keeps the DLL loaded until it has returned, so the
// job objects it uses live on; the DLL goes, its objects with it, only then.
#include "TolvaWriter.h"
#include "device_host.h"
#include "framework/handle.h"

namespace {

class UnloadTest : public DeviceHostTest {
protected:
    JobArgs OneImage()
    {
        image1 = MakeFile("sys1.img", 12388, 81);
        JobArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        return a;
    }
    // Holds the worker in its first post that matches `rule` until the host has unloaded.
    void HoldWorkerAt(PostLog::Rule rule)
    {
        posts->OnFirst(std::move(rule), [this](const PostCall&) {
            SetEvent(m_reached.Get());
            WaitForSingleObject(m_release.Get(), 20000);
        });
    }
    // The host's FreeLibrary.
    void HostUnloads() { dll->Unload(); }
    // Lets the held worker go on.
    void ReleaseWorker() { SetEvent(m_release.Get()); }
    bool WorkerReached() { return WaitForSingleObject(m_reached.Get(), 20000) == WAIT_OBJECT_0; }
    bool Loaded() const { return ModuleLoaded(m_module); }
    // Waits until the DLL is gone from the process.
    bool WaitGone() const
    {
        for (int i = 0; i < 2000 && Loaded(); ++i)
            Sleep(10);
        return !Loaded();
    }

    std::vector<uint8_t> image1;
    const HMODULE m_module = dll->module();  // for the checks after the host's unload

private:
    CHandle m_reached{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CHandle m_release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

TEST_F(UnloadTest, FreeLibraryRightAfterTheLastMessage)
{
    HoldWorkerAt([](const PostCall& p) { return p.lParam == STATUS_SUCCEEDED; });
    EXPECT_EQ(1, Write(OneImage()));
    ASSERT_TRUE(host.WaitForFinal(20000, 0)) << Describe(host.messages());
    ASSERT_TRUE(WorkerReached());
    HostUnloads();
    EXPECT_TRUE(Loaded()) << "the worker's hold keeps the DLL";
    EXPECT_EQ(1, device.openHandles()) << "the job objects are still there";
    ReleaseWorker();
    EXPECT_TRUE(WaitGone()) << "the worker let the DLL go as it ended";
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_EQ(image1, device.Area(1, 0, 12388));
    EXPECT_EQ(0, device.openHandles()) << "the unload closes the device the job left open";
}

TEST_F(UnloadTest, FreeLibraryWhileAnUploadsSuccessBoxIsOpen)
{
    Write(OneImage());  // leaves the device open for the upload
    Finish();
    ResetPosts();
    watcher.ClearRules();  // the box stays open until the user answers it
    JobArgs upload = OneImage();
    upload.mode = 2;
    upload.ubpFile = Path("out1.bin");
    upload.writerFile = Path("out2.bin");
    EXPECT_EQ(1, Write(upload));
    ASSERT_TRUE(host.WaitForFinal(20000, 0)) << Describe(host.messages());
    EXPECT_EQ("Upload success.|-2", Statuses().back()) << Join(Statuses());
    HostUnloads();
    HWND box = watcher.WaitFor("Success");
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Upload success ...", DialogWatcher::ControlText(box, 0xFFFF));
    EXPECT_TRUE(Loaded()) << "the worker waiting for its box keeps the DLL";
    EXPECT_EQ(1, device.openHandles()) << "the job objects are still there";
    DialogWatcher::Press(box, IDOK);
    EXPECT_TRUE(WaitGone()) << "the worker let the DLL go once its box was answered";
    EXPECT_EQ(image1, ReadFileBytes(Path("out1.bin")));
    EXPECT_EQ(0, device.openHandles());
}

TEST_F(UnloadTest, FreeLibraryInTheMiddleOfAJob)
{
    HostWindow quiet(false);  // the messages that follow the unload may arrive after the DLL is gone
    posts.reset();
    posts = std::make_unique<PostLog>(dll->module(), quiet.hwnd());
    HoldWorkerAt([](const PostCall& p) { return p.text == "Wait USB device to download sys1.img ..."; });
    JobArgs a = OneImage();
    a.notify = quiet.hwnd();
    EXPECT_EQ(1, Write(a));
    ASSERT_TRUE(WorkerReached());
    HostUnloads();
    EXPECT_TRUE(Loaded()) << "the worker's hold keeps the DLL";
    ReleaseWorker();
    EXPECT_TRUE(quiet.WaitForFinal(20000, 0)) << Describe(quiet.messages());
    EXPECT_TRUE(WaitGone()) << "the worker let the DLL go as it ended";
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_EQ(image1, device.Area(1, 0, 12388)) << "the job went on to its end";
    EXPECT_EQ(0, device.openHandles());
}

}  // namespace
