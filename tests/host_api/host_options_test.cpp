// SetHostOptions on the device job: progress only when the percentage changes, no
// message boxes in modeless runs, both taken by the jobs that start after the call.
#include <algorithm>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

// The messages with each run of equal codes cut to its first message.
std::vector<std::string> FirstOfEachCode(const std::vector<StatusMessage>& messages)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < messages.size(); ++i)
        if (i == 0 || messages[i].code != messages[i - 1].code || messages[i].code < 0)
            out.push_back(messages[i].text + "|" + std::to_string(static_cast<long>(messages[i].code)));
    return out;
}

class HostOptionsTest : public DeviceHostTest {
protected:
    ~HostOptionsTest() override { dll->SetHostOptions(0); }
    // A job whose image has 300 blocks: many blocks share a percentage.
    JobArgs LongImage(int modal = 0)
    {
        MakeFile("long.img", 300 * 4096 + 100, 41);
        MakeFile("short.img", 1000, 42);
        JobArgs a;
        a.sysImage1 = Path("long.img");
        a.sysImage1Sectors = 2401;
        a.sysImage2 = Path("short.img");
        a.sysImage2Sectors = 2;
        a.modal = modal;
        return a;
    }
    std::vector<StatusMessage> Run(const JobArgs& args)
    {
        NextLoadingJob();
        Write(args);
        if (!args.modal)
            Finish();
        return posts->statuses();
    }
};

TEST_F(HostOptionsTest, ProgressOnChangePostsEachPercentageOnce)
{
    const std::vector<StatusMessage> plain = Run(LongImage());
    ASSERT_GT(plain.size(), 300u);
    ASSERT_EQ(0, dll->SetHostOptions(HOST_OPTION_PROGRESS_ON_CHANGE));
    const std::vector<StatusMessage> onChange = Run(LongImage());
    std::vector<std::string> lines;
    for (const StatusMessage& m : onChange)
        lines.push_back(m.text + "|" + std::to_string(static_cast<long>(m.code)));
    EXPECT_EQ(FirstOfEachCode(plain), lines);
    // Each file still starts with its waiting text at 0 and ends at 100.
    const std::vector<std::string> files = {"Wait USB device to download boot.bin ...|0",
                                            "Wait USB device to download writer.bin ...|0",
                                            "Wait USB device to download long.img ...|0",
                                            "Wait USB device to download short.img ...|0"};
    std::vector<std::string> starts;
    int hundreds = 0;
    for (size_t i = 0; i < onChange.size(); ++i) {
        if (onChange[i].code == 0)
            starts.push_back(lines[i]);
        hundreds += onChange[i].code == 100;
    }
    EXPECT_EQ(files, starts);
    EXPECT_EQ(4, hundreds);
    EXPECT_EQ("Write success.|-2", lines.back());

    ASSERT_EQ(0, dll->SetHostOptions(0));
    const std::vector<StatusMessage> again = Run(LongImage());
    EXPECT_EQ(plain.size(), again.size()) << "option 0 is today's behaviour";
}

TEST_F(HostOptionsTest, AnOptionSetDuringAJobWaitsForTheNextJob)
{
    const std::vector<StatusMessage> plain = Run(LongImage());
    int result = -9;
    NextLoadingJob();
    posts->OnFirst([](const PostCall&) { return true; },
                   [&](const PostCall&) { result = dll->SetHostOptions(HOST_OPTION_PROGRESS_ON_CHANGE); });
    Write(LongImage());
    Finish();
    EXPECT_EQ(0, result);
    EXPECT_EQ(plain.size(), posts->statuses().size()) << "the running job kept its options";
    EXPECT_EQ(FirstOfEachCode(plain).size(), Run(LongImage()).size()) << "the next job took them";
}

TEST_F(HostOptionsTest, ModalProgressToTheDialogIsUnchanged)
{
    Run(LongImage(1));
    const std::vector<std::string> plain = posts->dialogProgress();
    ASSERT_EQ(0, dll->SetHostOptions(HOST_OPTIONS_ALL));
    Run(LongImage(1));
    EXPECT_EQ(plain, posts->dialogProgress());
    EXPECT_TRUE(posts->statuses().empty());
}

// Uploads end with a box even in a modeless run; a host that asked for none gets the
// same messages and no box, and the worker ends without anyone answering one.
TEST_F(HostOptionsTest, NoBoxesSkipsAModelessUploadsSuccessBox)
{
    MakeFile("sys1.img", 12388, 43);
    JobArgs write;
    write.sysImage1 = Path("sys1.img");
    write.sysImage1Sectors = 25;
    Run(write);
    JobArgs upload = write;
    upload.mode = MODE_UPLOAD;
    upload.ubpFile = Path("out1.bin");
    JobArgs loadUpload = write;
    loadUpload.mode = MODE_LOAD_UPLOAD;
    loadUpload.sysImage1 = Path("out18.bin");
    loadUpload.flags = 2;  // storage type 2: the length is the sector count
    ASSERT_EQ(0, dll->SetHostOptions(HOST_OPTION_NO_BOXES));
    for (const JobArgs& args : {upload, loadUpload}) {
        SCOPED_TRACE("mode " + std::to_string(args.mode));
        const size_t boxesBefore = boxes->calls().size();
        ResetPosts();
        if (args.mode == MODE_LOAD_UPLOAD)
            device.SetState(DeviceState::Loader);
        Write(args);
        ASSERT_TRUE(host.WaitForFinal(20000, 150)) << Describe(host.messages());
        const std::vector<StatusMessage> statuses = posts->statuses();
        EXPECT_EQ("Upload success.", statuses.back().text);
        EXPECT_EQ(STATUS_SUCCEEDED, statuses.back().code);
        EXPECT_EQ(0, std::count_if(statuses.begin(), statuses.end(),
                                   [](const StatusMessage& m) { return m.code == STATUS_FAILED; }))
            << Describe(statuses);
        watcher.PressOn("Success", IDCANCEL);  // never needed: there is no box to answer
        EXPECT_EQ(0u, dll->CancelDownload());
        EXPECT_EQ(boxesBefore, boxes->calls().size());
    }
    EXPECT_TRUE(watcher.boxes().empty());
}

}  // namespace
