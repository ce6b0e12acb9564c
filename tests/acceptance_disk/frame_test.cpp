// The call frame of WriteToRemovableDisk as a host sees it: the media-type refusal, the
// return values of modal and modeless calls, the status messages and their order, the
// setup that cannot load the disk library, CancelDownload beside a disk job, and a second
// call while the first job still runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "harness/text_copy_hook.h"

namespace {

constexpr UINT kErrorStyle = MB_ICONERROR;

// Image 1 of 4096 bytes from byte 0, image 2 of 12288 bytes at 1 MiB.
struct TwoImages {
    std::vector<uint8_t> one = PatternBytes(4096, 1);
    std::vector<uint8_t> two = PatternBytes(12288, 2);
    std::string path1, path2;
    void AddTo(DiskHost& host, DiskCall& call)
    {
        path1 = host.AddFile("first.img", one);
        path2 = host.AddFile("second.img", two);
        call.image1 = path1.c_str();
        call.image2 = path2.c_str();
        call.image2Offset = 1048576;
        call.image2Length = 12288;
    }
};

const std::vector<std::string> kTwoImagesStatus = {
    "Wait USB disk to download first.img ...|0",
    "first.img|0",
    "first.img|100",
    "Wait USB disk to download second.img ...|0",
    "second.img|0",
    "second.img|33",
    "second.img|66",
    "second.img|100",
    "Write success.|-2",
};

const std::vector<std::string> kTwoImagesDiskCalls = {
    "init", "info", "final",                                   // open and size check
    "init", "write 0+8", "read 0+8", "final",                  // first image
    "init", "write 2048+8", "read 2048+8", "write 2056+8", "read 2056+8", "write 2064+8", "read 2064+8",
    "final",                                                   // second image
};

void ExpectLanded(const std::vector<uint8_t>& disk, size_t offset, const std::vector<uint8_t>& image)
{
    ASSERT_GE(disk.size(), offset + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), disk.begin() + offset)) << "image at " << offset;
}

// A call refused at the export: result 1, the disk library untouched, and the text in
// a "Warnning" box owned by the host's window (modal) or with STATUS_FAILED (modeless).
void ExpectRefusedAtTheExport(DiskHost& host, const DiskCall& call, const std::string& text)
{
    host.watcher().AnswerAllBoxes(IDOK);
    EXPECT_EQ(1, host.Run(call));
    host.window().Pump(100);
    EXPECT_TRUE(host.DiskCalls().empty()) << Joined(host.DiskCallLines());
    if (call.modal) {
        ASSERT_EQ(1u, host.Boxes().size());
        BoxCall box = host.Boxes()[0];
        EXPECT_EQ(text, box.text);
        EXPECT_EQ("Warnning", box.caption);
        EXPECT_EQ(kErrorStyle, box.type);
        EXPECT_EQ(host.window().hwnd(), box.owner);
        EXPECT_TRUE(host.Statuses().empty()) << Joined(host.Statuses());
        EXPECT_TRUE(host.window().messages().empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{text + "|-1"}, host.Statuses());
        ASSERT_EQ(1u, host.window().messages().size());
        EXPECT_EQ(STATUS_FAILED, host.window().messages()[0].code);
        EXPECT_EQ(text, host.window().messages()[0].text);
        EXPECT_TRUE(host.Boxes().empty());
    }
    for (const SeenDialog& d : host.watcher().seen())
        EXPECT_FALSE(d.isJobDialog) << "no job dialog for a refused call";
    EXPECT_EQ(0u, host.dll().CancelDownload());
}

TEST(DiskFrame, StorageMediaTypeThreeIsRefusedBeforeTheJobIsTouched)
{
    for (unsigned flags : {3u, 7u, 0x83u, 0xFFFFFFFFu}) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + " modal " + std::to_string(modal));
            DiskHost host;
            host.MakeDisk(4096);
            DiskCall call = host.Call(modal);
            call.flags = flags;
            TwoImages images;
            images.AddTo(host, call);
            ExpectRefusedAtTheExport(host, call, "The Storage Media Type not support.");
        }
    }
}

TEST(DiskFrame, OtherFlagsAndUnusedArgumentsDoNotChangeTheJob)
{
    struct Case {
        unsigned flags;
        const char* ubp;
        const char* writer;
        int reserved11, reserved12;
    };
    const Case cases[] = {
        {0, "ubp.bin", "writer.bin", 0, 0},
        {1, nullptr, nullptr, 1, 2},
        {2, "C:\\nowhere\\ubp.bin", "", -1, 0x7FFFFFFF},
        {0x08, "ubp.bin", "writer.bin", 0, 0},
        {0xFFFFFFFC, "ubp.bin", "writer.bin", 0, 0},
        {0x81, "ubp.bin", "writer.bin", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        DiskHost host;
        host.MakeDisk(4096);
        DiskCall call = host.Call(0);
        call.flags = c.flags;
        call.ubpFile = c.ubp;
        call.writerFile = c.writer;
        call.reserved11 = c.reserved11;
        call.reserved12 = c.reserved12;
        TwoImages images;
        images.AddTo(host, call);
        EXPECT_EQ(1, host.RunModeless(call));
        EXPECT_EQ(kTwoImagesStatus, host.Statuses());
        EXPECT_EQ(kTwoImagesDiskCalls, host.DiskCallLines());
    }
}

TEST(DiskFrame, ModelessSuccessReturnsOneAndReportsEveryStepInOrder)
{
    DiskHost host;
    host.MakeDisk(4096);
    DiskCall call = host.Call(0);
    TwoImages images;
    images.AddTo(host, call);
    EXPECT_EQ(1, host.RunModeless(call));
    EXPECT_EQ(kTwoImagesStatus, host.Statuses());
    // The host got the same messages, each pointing at its own text, which still reads
    // as it was posted once the job is over. A message repeating the text before it
    // shares that text's slot; a new text never takes an earlier message's.
    std::vector<LPARAM> codes = {0, 0, 100, 0, 0, 33, 66, 100, STATUS_SUCCEEDED};
    EXPECT_EQ(codes, host.HostCodes());
    std::vector<WPARAM> texts;
    std::string previous;
    for (const PostCall& post : host.posts().calls()) {
        if (post.message != WM_DOWNLOAD_STATUS)
            continue;
        EXPECT_EQ(host.window().hwnd(), post.hwnd);
        if (!texts.empty() && post.text == previous)
            EXPECT_EQ(texts.back(), post.wParam) << "a repeated text in a slot of its own: " << post.text;
        else
            EXPECT_EQ(std::find(texts.begin(), texts.end(), post.wParam), texts.end())
                << "a new text in an earlier message's slot: " << post.text;
        texts.push_back(post.wParam);
        previous = post.text;
        EXPECT_EQ(post.text, std::string(reinterpret_cast<const char*>(post.wParam)));
    }
    EXPECT_EQ(kTwoImagesDiskCalls, host.DiskCallLines());
    std::vector<uint8_t> disk = host.DiskBytes();
    ExpectLanded(disk, 0, images.one);
    ExpectLanded(disk, 1048576, images.two);
    std::vector<uint8_t> before = PatternBytes(4096 * 512, kDiskSeed);
    EXPECT_TRUE(std::equal(before.begin() + 4096, before.begin() + 1048576, disk.begin() + 4096))
        << "the gap between the images is left alone";
    std::vector<uint8_t> expected = before;
    std::copy(images.one.begin(), images.one.end(), expected.begin());
    std::copy(images.two.begin(), images.two.end(), expected.begin() + 1048576);
    EXPECT_TRUE(expected == disk) << "only the images' sectors are written";
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_TRUE(host.watcher().seen().empty()) << "a modeless job shows no window";
    for (const UsbDiskCall& c : host.DiskCalls()) {
        if (c.entry == USBDISK_INIT) {
            EXPECT_EQ(host.diskPath(), std::string(c.diskName)) << "the disk name reaches the library unchanged";
        }
    }
}

TEST(DiskFrame, ModalSuccessReturnsZeroAndPostsNothingToTheHost)
{
    DiskHost host;
    host.MakeDisk(4096);
    DiskCall call = host.Call(1);
    TwoImages images;
    images.AddTo(host, call);
    EXPECT_EQ(0, host.Run(call));
    host.window().Pump(100);
    EXPECT_TRUE(host.Statuses().empty()) << Joined(host.Statuses());
    EXPECT_TRUE(host.window().messages().empty());
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_EQ(kTwoImagesDiskCalls, host.DiskCallLines());
    const std::vector<std::string> progress = {"0/4096",  "0/4096",     "4096/4096",  "0/12288",
                                               "0/12288", "4096/12288", "8192/12288", "12288/12288"};
    EXPECT_EQ(progress, host.posts().dialogProgress());
    // The last thing the worker posts is the closing request to its own dialog.
    std::vector<PostCall> posts = host.posts().calls();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(UINT(WM_COMMAND), posts.back().message);
    EXPECT_EQ(WPARAM(IDOK), posts.back().wParam);
    EXPECT_EQ(0, posts.back().lParam);
    std::vector<uint8_t> disk = host.DiskBytes();
    ExpectLanded(disk, 0, images.one);
    ExpectLanded(disk, 1048576, images.two);
}

// USBDisk.dll missing beside the library: the loader's box, then "USB initialize fail!!!",
// no worker; the next call tries to load it again.
TEST(DiskFrame, MissingDiskLibraryFailsTheSetupAndIsLookedForAgainNextTime)
{
    for (int modal : {0, 1}) {
        SCOPED_TRACE("modal " + std::to_string(modal));
        DiskHost host(false);
        host.MakeDisk(4096);
        host.watcher().AnswerAllBoxes(IDOK);
        DiskCall call = host.Call(modal);
        TwoImages images;
        images.AddTo(host, call);
        EXPECT_EQ(1, host.Run(call));
        host.window().Pump(200);
        std::vector<BoxCall> boxes = host.Boxes();
        ASSERT_EQ(modal ? 2u : 1u, boxes.size()) << Joined(host.Statuses()) << Joined(host.DiskCallLines());
        std::string lead = "Load '" + host.dll().folder() + "USBDisk.dll' failed !\r\nError Code 126: ";
        EXPECT_EQ(0, lstrcmpiA(lead.c_str(), boxes[0].text.substr(0, lead.size()).c_str())) << boxes[0].text;
        EXPECT_GT(boxes[0].text.size(), lead.size()) << "the system's description follows the code";
        EXPECT_EQ("TolvaWriter", boxes[0].caption);
        EXPECT_EQ(UINT(MB_OK), boxes[0].type);
        EXPECT_EQ(nullptr, boxes[0].owner);
        if (modal) {
            EXPECT_EQ("USB initialize fail!!!", boxes[1].text);
            EXPECT_EQ("Error", boxes[1].caption);
            EXPECT_EQ(kErrorStyle, boxes[1].type);
            EXPECT_EQ(host.window().hwnd(), boxes[1].owner);
            EXPECT_TRUE(host.Statuses().empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{"USB initialize fail!!!|-1"}, host.Statuses());
            EXPECT_EQ(std::vector<LPARAM>{STATUS_FAILED}, host.HostCodes()) << "and no worker after it";
        }
        for (const SeenDialog& d : host.watcher().seen())
            EXPECT_FALSE(d.isJobDialog) << "no job dialog without the disk library";

        // Put in place, it is loaded by the next call, which then succeeds.
        host.AddDiskLib();
        if (modal) {
            EXPECT_EQ(0, host.Run(call));
        } else {
            EXPECT_EQ(1, host.RunModeless(call));
        }
        EXPECT_EQ(boxes.size(), host.Boxes().size());
        EXPECT_EQ(kTwoImagesDiskCalls, host.DiskCallLines());
    }
}

TEST(DiskFrame, CancelDownloadWithoutADeviceJobReturnsZeroAndLeavesTheDiskJobAlone)
{
    DiskHost host;
    EXPECT_EQ(0u, host.dll().CancelDownload());
    EXPECT_EQ(0u, host.dll().CancelDownload());
    host.MakeDisk(4096);
    DiskCall call = host.Call(0);
    TwoImages images;
    images.AddTo(host, call);
    // Called on the worker's own thread right after its second progress message, while
    // the disk job is certainly running: it must return at once and change nothing.
    std::atomic<int> cancelResult{-1};
    host.posts().OnFirst([](const PostCall& p) { return p.message == WM_DOWNLOAD_STATUS && p.text == "first.img"; },
                         [&](const PostCall&) { cancelResult = int(host.dll().CancelDownload()); });
    EXPECT_EQ(1, host.RunModeless(call));
    EXPECT_EQ(0, cancelResult.load());
    EXPECT_EQ(kTwoImagesStatus, host.Statuses());
    ExpectLanded(host.DiskBytes(), 1048576, images.two);
}

// A worker held inside its first progress post until the test lets it go.
class HeldWorker {
public:
    explicit HeldWorker(DiskHost& host)
    {
        host.posts().OnFirst([](const PostCall& p) { return p.message == WM_DOWNLOAD_STATUS; },
                             [this](const PostCall&) {
                                 SetEvent(m_held.Get());
                                 WaitForSingleObject(m_release.Get(), 20000);
                             });
    }
    ~HeldWorker()
    {
        Release();
    }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;
    bool WaitHeld() { return WaitForSingleObject(m_held.Get(), 20000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(m_release.Get()); }

private:
    CHandle m_held{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CHandle m_release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

TEST(DiskFrame, ASecondModelessCallWhileTheJobRunsIsRefusedWithoutAMessage)
{
    DiskHost host;
    host.MakeDisk(4096);
    DiskCall call = host.Call(0);
    TwoImages images;
    images.AddTo(host, call);
    HeldWorker held(host);
    EXPECT_EQ(1, host.Run(call));
    ASSERT_TRUE(held.WaitHeld());

    std::string other = host.AddFile("other.img", PatternBytes(8192, 9));
    DiskCall second = host.Call(0);
    second.image1 = other.c_str();
    EXPECT_EQ(1, host.Run(second));
    EXPECT_EQ(1u, host.Statuses().size()) << "the refusal posts nothing";
    held.Release();
    ASSERT_TRUE(host.window().WaitForFinal(20000, 200));
    EXPECT_EQ(kTwoImagesStatus, host.Statuses()) << "the running job goes on as it was set up";
    ExpectLanded(host.DiskBytes(), 0, images.one);
    EXPECT_TRUE(host.Boxes().empty());
}

TEST(DiskFrame, ASecondModalCallWhileTheJobRunsIsRefusedWithABox)
{
    DiskHost host;
    host.MakeDisk(4096);
    DiskCall call = host.Call(1);
    TwoImages images;
    images.AddTo(host, call);
    HeldWorker held(host);
    host.watcher().PressOn("Warnning", IDOK);
    int secondResult = -1;
    std::thread second([&] {
        if (!held.WaitHeld())
            return;
        DiskCall again = host.Call(1);
        again.image1 = images.path2.c_str();
        secondResult = host.Run(again);
        held.Release();
    });
    EXPECT_EQ(0, host.Run(call));
    second.join();
    EXPECT_EQ(1, secondResult);
    std::vector<BoxCall> boxes = host.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("The previous job of this kind is still running.", boxes[0].text);
    EXPECT_EQ("Warnning", boxes[0].caption);
    EXPECT_EQ(host.window().hwnd(), boxes[0].owner);
    EXPECT_EQ(kTwoImagesDiskCalls, host.DiskCallLines());
    ExpectLanded(host.DiskBytes(), 0, images.one);
}

// No disk name at all is refused at the export, before the job is touched; an empty
// name still reaches the library, which finds no disk by it.
TEST(DiskFrame, ANullDiskNameIsRefusedAndAnEmptyOneGoesToTheLibrary)
{
    for (int modal : {0, 1}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        DiskHost host;
        host.MakeDisk(4096);
        DiskCall call = host.Call(modal);
        TwoImages images;
        images.AddTo(host, call);
        call.nullDiskName = true;
        ExpectRefusedAtTheExport(host, call, "The disk name is missing.");

        // An empty name: the job runs and asks the library for the disk "" 20 times.
        call.nullDiskName = false;
        call.diskName = "";
        if (modal) {
            EXPECT_EQ(1, host.Run(call));
            EXPECT_EQ("USB disk open failed.", host.Boxes().back().text);
        } else {
            EXPECT_EQ(1, host.RunModeless(call));
            const std::vector<std::string> expected = {"The disk name is missing.|-1", "USB disk open failed.|-1",
                                                       "Write fail.|-1"};
            EXPECT_EQ(expected, host.Statuses());
        }
        std::vector<UsbDiskCall> calls = host.DiskCalls();
        EXPECT_EQ(20u, calls.size()) << Joined(host.DiskCallLines());
        for (const UsbDiskCall& c : calls) {
            EXPECT_EQ(USBDISK_INIT, c.entry);
            EXPECT_EQ("", std::string(c.diskName));
        }
        ExpectLanded(host.DiskBytes(), 0, PatternBytes(4096, kDiskSeed));
    }
}

// Every box meant for the host's window is owned by it while it exists, and by no window
// once it is gone: the export's refusals and the setup's "USB initialize fail!!!".
TEST(DiskFrame, BoxesForTheHostWindowHaveNoOwnerOnceItIsGone)
{
    HWND destroyed;
    {
        HostWindow gone;
        destroyed = gone.hwnd();
    }
    ASSERT_FALSE(IsWindow(destroyed));
    struct Case {
        const char* text;
        bool withDiskLib;
        unsigned flags;
        bool nullDiskName;
    };
    const Case cases[] = {{"The Storage Media Type not support.", true, 3, false},
                          {"The disk name is missing.", true, 0, true},
                          {"USB initialize fail!!!", false, 0, false}};
    for (const Case& c : cases) {
        for (bool gone : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (gone ? ", window gone" : ", window there"));
            DiskHost host(c.withDiskLib);
            host.MakeDisk(4096);
            host.watcher().AnswerAllBoxes(IDOK);
            DiskCall call = host.Call(1);
            TwoImages images;
            images.AddTo(host, call);
            call.flags = c.flags;
            call.nullDiskName = c.nullDiskName;
            if (gone)
                call.notify = destroyed;
            EXPECT_EQ(1, host.Run(call));
            std::vector<BoxCall> boxes = host.Boxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(c.text, boxes.back().text);
            EXPECT_EQ(gone ? nullptr : host.window().hwnd(), boxes.back().owner);
            bool shown = false;
            for (const SeenDialog& d : host.watcher().seen())
                shown |= d.text == c.text && d.owner == (gone ? nullptr : host.window().hwnd());
            EXPECT_TRUE(shown) << "the user did not see the box";
        }
    }
}

// A modeless job counts as running only until its last message: a host that starts the
// next job as soon as that message arrives is served, even while the worker that posted
// it has not returned yet.
TEST(DiskFrame, TheNextJobMayStartAsSoonAsTheLastMessageArrives)
{
    DiskHost host;
    host.MakeDisk(4096);
    DiskCall call = host.Call(0);
    TwoImages images;
    images.AddTo(host, call);
    DiskCall next = host.Call(0);
    next.image1 = images.path2.c_str();
    const CHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    host.posts().OnFirst([](const PostCall& p) { return p.message == WM_DOWNLOAD_STATUS && p.lParam == -2; },
                         [&](const PostCall&) { WaitForSingleObject(release.Get(), 5000); });
    EXPECT_EQ(1, host.RunModeless(call));
    DWORD start = GetTickCount();
    EXPECT_EQ(1, host.Run(next));
    EXPECT_LT(GetTickCount() - start, 2000u) << "the call waited for the ended job's worker";
    SetEvent(release.Get());
    ASSERT_TRUE(host.window().WaitForFinal(20000, 200));
    std::vector<std::string> statuses = host.Statuses();
    std::vector<std::string> expected = kTwoImagesStatus;
    for (const char* line : {"Wait USB disk to download second.img ...|0", "second.img|0", "second.img|33",
                             "second.img|66", "second.img|100", "Write success.|-2"})
        expected.push_back(line);
    EXPECT_EQ(expected, statuses);
    ExpectLanded(host.DiskBytes(), 0, images.two);
}

// A host that starts the next job from another thread while the running job ends. Until
// its last message is posted the job still runs and the call is refused; from then on
// the next job runs for its own window. Either way the last message is the old job's,
// on the old job's window, with its own text.
TEST(DiskFrame, ANextCallFromAnotherThreadWhileTheJobEnds)
{
    struct Case {
        const char* moment;
        bool whileCopying;  // else right after the last post
        bool accepted;
    };
    const Case cases[] = {{"while the last text is copied", true, false},
                          {"right after the last post", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        DiskHost host;
        host.MakeDisk(4096);
        DiskCall call = host.Call(0);
        TwoImages images;
        images.AddTo(host, call);
        HostWindow second;
        DiskCall next = host.Call(0);
        next.notify = second.hwnd();
        next.image1 = images.path2.c_str();
        int nextResult = -1;
        auto callNext = [&] { std::thread([&] { nextResult = host.Run(next); }).join(); };
        TextCopyHook copy(host.dll().module());
        ASSERT_TRUE(copy.active());
        if (c.whileCopying) {
            host.posts().OnFirst([](const PostCall& p) { return p.text == "second.img" && p.lParam == 100; },
                                 [&](const PostCall&) { copy.ArmOnThisThread('W', callNext); });
        } else {
            host.posts().OnFirst([](const PostCall& p) { return p.lParam == STATUS_SUCCEEDED; },
                                 [&](const PostCall&) { callNext(); });
        }
        EXPECT_EQ(1, host.RunModeless(call));
        EXPECT_EQ(c.whileCopying, copy.fired());
        EXPECT_EQ(1, nextResult);
        // Its messages may have arrived while the test waited for the first job's end.
        if (c.accepted) {
            EXPECT_TRUE(second.WaitForCount(6, 20000)) << Describe(second.messages());
        }
        second.Pump(300);

        EXPECT_EQ(kTwoImagesStatus, host.Statuses()) << Joined(host.Statuses());
        std::vector<LPARAM> codes = {0, 0, 100, 0, 0, 33, 66, 100, STATUS_SUCCEEDED};
        EXPECT_EQ(codes, host.HostCodes()) << "the next job posted to the old job's window";
        std::vector<LPARAM> nextCodes;
        if (c.accepted)
            nextCodes = {0, 0, 33, 66, 100, STATUS_SUCCEEDED};
        EXPECT_EQ(nextCodes, second.codes()) << Describe(second.messages());
        ExpectLanded(host.DiskBytes(), 0, c.accepted ? images.two : images.one);
    }
}

}  // namespace
