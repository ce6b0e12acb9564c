// Whole modeless jobs: the steps a mode runs, the final texts, the success box of the
// uploads, the device that a write leaves open, and cancelling at each point.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_job_env.h"
#include "harness/temp_dir.h"

namespace {

// Progress repeats the same text block by block, and such runs shrink to one entry. Equal texts
// that are not neighbours stay, so "Downloading ..." still appears once for each step.
std::vector<std::string> Texts(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> texts;
    for (const StatusMessage& m : messages)
        if (texts.empty() || texts.back() != m.text)
            texts.push_back(m.text);
    return texts;
}

// The second image is written only if it has both a file and a sector count. Where one of them is
// missing the job skips it silently and still succeeds.
TEST(DeviceJobWorker, WriteRunsBootLoaderWriterAndImages)
{
    const struct {
        const char* name;
        bool image2;       // a second image file is named
        int sectors2;
        bool written2;
    } cases[] = {
        {"no second image", false, 0, false},
        {"second image behind the first", true, 8, true},
        {"second image without a file", false, 8, false},
        {"second file without sectors", true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        std::vector<uint8_t> image1 = PatternBytes(3 * SECTOR, 81);
        std::vector<uint8_t> image2 = PatternBytes(2 * SECTOR, 82);
        // Sixteen seeded sectors cover the places of both images, which are sectors 6 to 8 and 9
        // to 10.
        env.device.WriteArea(1, 0, std::vector<uint8_t>(16 * SECTOR, 0xEE));
        JobArgs args;
        args.mode = 0x81;
        args.sysDiskBase = 2;
        // The disk offset is in bytes, so this puts the writer at sector 4, while sysDiskBase
        // above counts sectors.
        args.diskOffset = 4 * 512;
        args.image1 = env.File("image1.bin", image1);
        args.sectors1 = 3;
        if (c.image2)
            args.image2 = env.File("image2.bin", image2);
        args.sectors2 = c.sectors2;
        auto statuses = env.RunModeless(args);
        std::vector<std::string> expectedTexts = {
            "Wait USB device to download boot.bin ...", "Downloading ...",
            "Wait USB device to download writer.bin ...", "Downloading ...",
            "Wait USB device to download image1.bin ...", "Downloading ..."};
        if (c.written2) {
            expectedTexts.push_back("Wait USB device to download image2.bin ...");
            expectedTexts.push_back("Downloading ...");
        }
        expectedTexts.push_back("Write success.");
        EXPECT_EQ(Texts(statuses), expectedTexts);
        EXPECT_EQ(statuses.back().code, STATUS_SUCCEEDED);

        EXPECT_EQ(env.device.Memory(DEFAULT_UBP_ADDRESS, BOOT_SIZE), env.boot);
        EXPECT_EQ(env.device.programAddress(), DEFAULT_UBP_ADDRESS);
        EXPECT_EQ(env.device.Area(0, 4 * SECTOR, WRITER_SIZE), env.writer);
        // Area 1 counts from the writer's sector; the images from the base sector 2.
        EXPECT_EQ(env.device.Area(1, (4 + 2) * SECTOR, 3 * SECTOR), image1);
        // The first image's 1536 bytes are filled up to 2048, so its fill reaches into sector 9,
        // where the second image begins. The second must therefore be written after the first. It
        // is also why the skipped rows compare with image2 and not with the seed.
        std::vector<uint8_t> behind = env.device.Area(1, (4 + 2 + 3) * SECTOR, 2 * SECTOR);
        EXPECT_EQ(behind == image2, c.written2);
        // The restarted device was looked for again until it came back, a second apart.
        auto sleeps = env.clock.sleeps();
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000u), 2);
    }
}

// A device that cannot be found ends the job with the step's reason followed by the text of the
// operation, whether it is missing from the start or stays away after the boot loader has run.
TEST(DeviceJobWorker, DeviceNotFound)
{
    const struct {
        const char* name;
        bool present;  // the device is there for the boot loader but never comes back
        int mode;
        std::vector<std::string> finals;
    } cases[] = {
        {"no device for the boot loader", false, 1, {"USB device open failed.|-1", "Write fail.|-1"}},
        {"the device does not come back for the writer", true, 1, {"USB device open failed.|-1", "Write fail.|-1"}},
        {"load-and-upload ends with its own text", false, 18, {"USB device open failed.|-1", "Upload fail.|-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        // Here the boot loader finds its device without waiting, so the twenty sleeps counted
        // below belong to the writer's search. In the other rows they belong to the boot loader's.
        if (c.present)
            env.device.SetAwayRounds(NEVER_COMES_BACK);
        else
            env.device.SetVolume('E', VolumeKind::Absent);
        JobArgs args;
        args.mode = c.mode;
        args.image1 = env.File("image1.bin", PatternBytes(1000, 1));
        args.sectors1 = 2;
        auto statuses = env.RunModeless(args);
        EXPECT_EQ(Finals(statuses), c.finals);
        EXPECT_EQ(statuses.back().code, STATUS_FAILED);
        auto sleeps = env.clock.sleeps();
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000u), 20) << "twenty attempts, a second apart";
        // An empty trace from "area 1" on means that the image area was not even selected.
        EXPECT_EQ(Join(TraceFrom(Trace(env.device.commands()), "area 1")), "") << "no image step";
    }
}

// Upload and verify use the device that a write left open in the same process; upload
// file names are used as given: a plain name in the current folder, a path as it is.
TEST(DeviceJobWorker, UploadAndVerifyUseTheDeviceAWriteLeftOpen)
{
    DeviceJobEnv env;
    // The box of the upload would keep its worker waiting, so the click is arranged before the
    // first job.
    env.watcher.PressOn("Success", IDOK);
    std::vector<uint8_t> image1 = PatternBytes(5000, 91);
    std::vector<uint8_t> image2 = PatternBytes(3000, 92);
    JobArgs write;
    write.image1 = env.File("image1.bin", image1);
    write.sectors1 = 10;
    write.image2 = env.File("image2.bin", image2);
    write.sectors2 = 6;
    // This write does more than supply the data: the device it leaves open is the one the upload
    // and the verify work on.
    EXPECT_EQ(Finals(env.RunModeless(write)), std::vector<std::string>{"Write success.|-2"});

    char oldDir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    SetCurrentDirectoryA(env.dir().c_str());
    // From here the records cover the upload and the verify together, so the counts at the end
    // prove that neither searched for the device or wrote to it.
    env.device.ClearRecords();
    // In an upload, ubp and writer name the output files for the first and second image. image1
    // and image2 keep their paths and serve as references for the lengths, 5000 and 3000 bytes.
    JobArgs upload = write;
    upload.mode = MODE_UPLOAD;
    upload.ubp = "up1.bin";
    upload.writer = env.Path("up2.bin");
    auto statuses = env.RunModeless(upload);
    EXPECT_EQ(Finals(statuses), std::vector<std::string>{"Upload success.|-2"});
    // The first message is already that of the upload step, so no boot loader or writer step comes
    // before it.
    EXPECT_EQ(statuses.front().text, "Wait USB device to upload ...");
    EXPECT_EQ(ReadFileBytes(env.Path("up1.bin")), image1);
    EXPECT_EQ(ReadFileBytes(env.Path("up2.bin")), image2);
    // The remaining job uses full paths, so the process can leave the test's folder here.
    SetCurrentDirectoryA(oldDir);
    // The box of a modeless upload has no owner: the job has no window.
    auto calls = env.boxes.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Upload success ...");
    EXPECT_EQ(calls[0].caption, "Success");
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(calls[0].owner, nullptr);

    JobArgs verify = write;
    verify.mode = MODE_VERIFY;
    EXPECT_EQ(Finals(env.RunModeless(verify)), std::vector<std::string>{"Verify success.|-2"});
    // The count includes the box of the upload before it, so 1 means that the verify added none.
    EXPECT_EQ(env.boxes.calls().size(), 1u) << "a modeless verify shows no box";
    auto trace = Trace(env.device.commands());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "probe"), 0) << Join(trace);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "write"), 0) << Join(trace);
}

// How a job that succeeds ends, by mode and use: the modal dialog's caption during the
// image step, the success box with its owner (the dialog, or none without one), the
// result and the host's last message.
TEST(DeviceJobWorker, SuccessEndByModeAndUse)
{
    constexpr size_t IMAGE_SIZE = 12 * SECTOR;  // differs from the boot loader and writer
    // Both uploads and the modal verify show a box, but a write shows none. A load-and-upload
    // keeps the downloading caption even while it reads the image.
    const struct {
        int mode;
        int modal;
        const char* caption;  // modal: the dialog's caption when the image step ends
        const char* box;      // null: no box
        std::vector<std::string> finals;  // modeless: the host's last messages
    } cases[] = {
        {MODE_WRITE, 1, "Downloading file...", nullptr, {}},
        {MODE_UPLOAD, 1, "Uploading file...", "Upload success ...", {}},
        {MODE_VERIFY, 1, "Verifying file...", "Verify success...", {}},
        {MODE_LOAD_UPLOAD, 1, "Downloading file...", "Upload success ...", {}},
        {MODE_WRITE, 0, nullptr, nullptr, {"Write success.|-2"}},
        {MODE_UPLOAD, 0, nullptr, "Upload success ...", {"Upload success.|-2"}},
        {MODE_VERIFY, 0, nullptr, nullptr, {"Verify success.|-2"}},
        {MODE_LOAD_UPLOAD, 0, nullptr, "Upload success ...", {"Upload success.|-2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.modal ? ", modal" : ", modeless"));
        DeviceJobEnv env;
        env.watcher.PressOn("Success", IDOK);
        std::vector<uint8_t> image = PatternBytes(IMAGE_SIZE, 95);
        JobArgs args;
        args.image1 = env.File("image1.bin", image);
        args.sectors1 = static_cast<int>(IMAGE_SIZE / SECTOR);
        // These modes need a device that an earlier write has left open. That write runs modeless
        // and before the hook below is set, so it cannot be taken for the dialog under test.
        if (c.mode == MODE_UPLOAD || c.mode == MODE_VERIFY) {
            EXPECT_EQ(Finals(env.RunModeless(args)), std::vector<std::string>{"Write success.|-2"});
        }
        if (c.mode == MODE_UPLOAD)
            args.ubp = env.Path("upload1.bin");
        // This mode loads a boot loader, so ubp keeps its meaning and the output file is image1.
        // The image is put on the device directly because no write job comes first.
        if (c.mode == MODE_LOAD_UPLOAD) {
            env.device.WriteArea(1, 0, image);
            args.image1 = env.Path("upload1.bin");
        }
        args.mode = c.mode;

        std::string caption;
        HWND dialog = nullptr;
        HWND host = env.host.hwnd();
        // The caption is read while the worker posts its last progress, because the dialog is gone
        // by the time Write returns. In modeless use the hook finds no such post and both
        // variables keep their initial values.
        env.posts.OnFirst(
            [host](const PostCall& call) {
                // Count and total must both equal 6144, the end of the image step. As the boot
                // loader and the writer have other sizes, their progress does not match.
                return call.hwnd != host && call.message == WM_DOWNLOAD_STATUS &&
                       call.lParam == static_cast<LPARAM>(IMAGE_SIZE) && call.wParam == IMAGE_SIZE;
            },
            [&caption, &dialog](const PostCall& call) {
                dialog = call.hwnd;
                caption = DialogWatcher::WindowText(call.hwnd);
            });
        if (c.modal) {
            // The write that prepares an upload or verify has already posted to the host, so the
            // check compares counts instead of expecting an empty list.
            size_t hostMessages = env.posts.statuses().size();
            EXPECT_EQ(env.Write(args, 1), 0);
            EXPECT_EQ(caption, c.caption);
            EXPECT_EQ(env.posts.statuses().size(), hostMessages) << "nothing reaches the host";
        } else {
            EXPECT_EQ(Finals(env.RunModeless(args)), c.finals);
        }
        auto boxes = env.boxes.calls();
        if (!c.box) {
            // The streamed text is evaluated only when the expectation has failed, so front() is
            // not called on an empty list.
            EXPECT_TRUE(boxes.empty()) << boxes.size() << " boxes, the first: " << boxes.front().text;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].caption, "Success");
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
        // A modal box must belong to the very window that received the progress, which the hook
        // has stored.
        EXPECT_EQ(boxes[0].owner, c.modal ? dialog : nullptr);
        if (c.modal) {
            EXPECT_NE(dialog, nullptr);
        }
        // The write row has left the loop above, so both upload modes remain, and they use the
        // same output path.
        if (c.mode != MODE_VERIFY) {
            EXPECT_EQ(ReadFileBytes(env.Path("upload1.bin")), image);
        }
    }
}

// An upload does not look for a device itself. Without an earlier write it fails at once, although
// a device is present, and it sends no command and shows no box.
TEST(DeviceJobWorker, UploadWithoutAnOpenDevice)
{
    DeviceJobEnv env;
    JobArgs upload;
    upload.mode = MODE_UPLOAD;
    upload.ubp = env.Path("up1.bin");
    upload.image1 = env.File("image1.bin", PatternBytes(5000, 1));
    upload.sectors1 = 10;
    EXPECT_EQ(Finals(env.RunModeless(upload)),
              (std::vector<std::string>{"USB device open failed.|-1", "Upload fail.|-1"}));
    EXPECT_TRUE(env.device.commands().empty()) << Join(Trace(env.device.commands()));
    EXPECT_TRUE(env.boxes.calls().empty());
}

// Cancel requests, by where the job is when CancelDownload is called.
TEST(DeviceJobWorker, CancelAtEachPoint)
{
    // A cancel takes effect between blocks and between steps. At 40 percent one block of 4096
    // bytes is on the device and the rest is dropped; at 100 percent the first image is complete
    // and the second is not begun. At 99 percent of 4097 bytes just the last block is left, which
    // is still written, so the job ends with success.
    const struct {
        const char* name;
        size_t size1;
        bool image2;
        const char* afterText;  // the request comes with the first post of this text ...
        LPARAM code;            // ... and this code, once the first image's step has begun
        std::vector<std::string> finals;
        size_t written1;        // bytes of the first image on the device afterwards
        bool written2;
    } cases[] = {
        {"while searching for the device", 10000, false, "Wait USB device to download boot.bin ...", 0,
         {"Write cancel.|-1"}, 0, false},
        {"during the first image", 10000, false, "Downloading ...", 40, {"Write cancel.|-1"}, 4096, false},
        {"before the second image", 10000, true, "Downloading ...", 100, {"Write cancel.|-1"}, 10000, false},
        {"during the last block", 4097, false, "Downloading ...", 99, {"Write success.|-2"}, 4097, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceJobEnv env;
        // The row that waits for the boot loader's text is the one that needs an absent device,
        // since a device found at once would leave no search to cancel.
        bool searching = std::string(c.afterText).find("boot.bin") != std::string::npos;
        if (searching)
            env.device.SetVolume('E', VolumeKind::Absent);
        env.device.WriteArea(1, 0, std::vector<uint8_t>(32768, 0xEE));
        std::vector<uint8_t> image1 = PatternBytes(c.size1, 101);
        JobArgs args;
        args.image1 = env.File("image1.bin", image1);
        args.sectors1 = 20;
        if (c.image2) {
            args.image2 = env.File("image2.bin", PatternBytes(2048, 102));
            args.sectors2 = 4;
        }
        // The boot loader and the writer also post "Downloading ..." with percentages, and 100
        // would match there first. The flag holds the request back until the image step has
        // announced itself; the searching row starts with it set because its text comes earlier.
        bool inImage1 = searching;
        std::string text = c.afterText;
        LPARAM code = c.code;
        env.posts.OnFirst(
            [&inImage1, text, code](const PostCall& call) {
                if (call.text == "Wait USB device to download image1.bin ...")
                    inImage1 = true;
                return inImage1 && call.text == text && call.lParam == code;
            },
            [&env](const PostCall&) { env.CancelFromOtherThread(); });
        // The job has merely started here; the cancel request is made later, from within one of
        // its posts.
        EXPECT_EQ(env.Write(args, 0), 1);
        ASSERT_TRUE(env.host.WaitForFinal(30000, 50));
        EXPECT_EQ(env.CancelResult(), 0u);
        auto statuses = env.posts.statuses();
        EXPECT_EQ(Finals(statuses), c.finals) << Describe(statuses);
        // A search that ends through a cancel must not be reported as a device that was not found.
        EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                                [](const StatusMessage& m) { return m.text == "USB device open failed."; }),
                  0);
        if (searching) {
            auto sleeps = env.clock.sleeps();
            EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000u), 0) << "the search stops at once";
        }
        EXPECT_EQ(env.device.Area(1, 0, static_cast<uint32_t>(c.written1)),
                  std::vector<uint8_t>(image1.begin(), image1.begin() + static_cast<std::ptrdiff_t>(c.written1)));
        // Whether fill or seed follows depends on the last unit written. 10000 and 4097 end inside
        // a unit of 2048 bytes and are followed by zeros; 0 and 4096 end on a boundary, so the
        // seed is still there.
        EXPECT_EQ(env.device.Area(1, c.written1, 16), std::vector<uint8_t>(16, c.written1 % 2048 ? 0x00 : 0xEE));
        auto trace = Trace(env.device.commands());
        // The writer step and the image step send one check each, and the boot loader step sends
        // none. A second image that was begun in spite of the cancel would make it three.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "check"), searching ? 0 : 2)
            << "no step after the cancelled one: " << Join(trace);
    }
}

}  // namespace

// A modeless job runs for its host until its last message: the next job may start as
// soon as that message arrives, even while an upload's success box keeps its worker
// alive; the old worker then touches nothing of the new job.
TEST(DeviceJobWorker, NextJobStartsWhenTheLastMessageArrives)
{
    DeviceJobEnv env;
    JobArgs write;
    write.image1 = env.File("image1.bin", PatternBytes(5000, 61));
    write.sectors1 = 10;
    write.image2 = env.File("image2.bin", PatternBytes(3000, 62));
    write.sectors2 = 6;
    // The upload and the verify below both depend on the device that this write leaves open, so
    // there is no point in going on without it.
    ASSERT_EQ(Finals(env.RunModeless(write)), std::vector<std::string>{"Write success.|-2"});

    // Marks where the messages of the two overlapping jobs begin, leaving out those of the write.
    size_t before = env.posts.statuses().size();
    JobArgs upload = write;
    upload.mode = MODE_UPLOAD;
    upload.ubp = env.Path("up1.bin");
    upload.writer = env.Path("up2.bin");
    ASSERT_EQ(env.Write(upload, 0), 1);
    // The zero asks for no extra waiting after the last message, so the next job starts as early
    // as a host could start it.
    ASSERT_TRUE(env.host.WaitForFinal(30000, 0)) << Describe(env.host.messages());
    // The box is found but not answered yet: the upload's worker must still be inside it when the
    // verify starts, or the two jobs would not overlap.
    ASSERT_NE(env.watcher.WaitFor("Success", 10000), nullptr) << "the upload's box keeps its worker alive";

    JobArgs verify = write;
    verify.mode = MODE_VERIFY;
    // A result of 1 alone would also fit a refusal, so the verify's own final message is checked
    // below.
    EXPECT_EQ(env.Write(verify, 0), 1);
    EXPECT_TRUE(env.host.WaitForFinal(30000, 50)) << Describe(env.host.messages());
    std::vector<StatusMessage> all = env.posts.statuses();
    std::vector<StatusMessage> since(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // One final message from each job, in this order, shows that the waiting worker neither ended
    // the new job nor posted its own result twice.
    EXPECT_EQ(Finals(since), (std::vector<std::string>{"Upload success.|-2", "Verify success.|-2"}))
        << Describe(since);

    // Let the upload's worker leave the library before the test unloads it.
    env.watcher.PressOn("Success", IDOK);
    // The box closes some time after the click, so its disappearance is polled, with 500 rounds of
    // 10 ms as the limit.
    for (int i = 0; i < 500 && env.watcher.WaitFor("Success", 0); ++i)
        Sleep(10);
    EXPECT_EQ(env.watcher.WaitFor("Success", 0), nullptr);
    // The worker still has to return after its box is gone, and nothing visible marks that moment,
    // so a short real wait covers it.
    Sleep(200);
    EXPECT_EQ(env.boxes.calls().size(), 1u) << "only the upload shows a box";
}
