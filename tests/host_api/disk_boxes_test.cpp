// HOST_OPTION_NO_BOXES on the removable-disk job: a modeless setup that cannot load
// USBDisk.dll posts the loader's text instead of showing its box; a modal one keeps both
// boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "harness/temp_dir.h"

namespace {

TEST(DiskBoxes, WithoutBoxesTheLoadersTextIsPostedBeforeTheSetupsFailure)
{
    for (int modal : {0, 1}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        DiskHost host(false);
        host.watcher().AnswerAllBoxes(IDOK);
        host.MakeDisk(4096);
        ASSERT_EQ(0, host.dll().SetHostOptions(HOST_OPTION_NO_BOXES));
        DiskCall call = host.Call(modal);
        const std::string one = host.AddFile("one.img", PatternBytes(8192, 1));
        call.image1 = one.c_str();
        EXPECT_EQ(1, host.Run(call));
        host.window().Pump(200);
        const std::string lead = "Load '" + host.dll().folder() + "USBDisk.dll' failed !\r\nError Code 126: ";
        if (modal) {
            const std::vector<BoxCall> boxes = host.Boxes();
            ASSERT_EQ(2u, boxes.size());
            EXPECT_EQ(0, lstrcmpiA(lead.c_str(), boxes[0].text.substr(0, lead.size()).c_str())) << boxes[0].text;
            EXPECT_EQ("USB initialize fail!!!", boxes[1].text);
            EXPECT_TRUE(host.Statuses().empty());
            continue;
        }
        EXPECT_TRUE(host.Boxes().empty());
        EXPECT_TRUE(host.watcher().boxes().empty());
        const std::vector<StatusMessage>& messages = host.window().messages();
        ASSERT_EQ(2u, messages.size()) << Describe(messages);
        EXPECT_EQ(STATUS_FAILED, messages[0].code);
        EXPECT_EQ(0, lstrcmpiA(lead.c_str(), messages[0].text.substr(0, lead.size()).c_str())) << messages[0].text;
        EXPECT_GT(messages[0].text.size(), lead.size()) << "the system's description follows the code";
        EXPECT_EQ("USB initialize fail!!!", messages[1].text);
        EXPECT_EQ(STATUS_FAILED, messages[1].code);

        // Put in place, the library is loaded by the next call; the job posts as always.
        host.AddDiskLib();
        EXPECT_EQ(1, host.RunModeless(call));
        EXPECT_EQ("Write success.|-2", host.Statuses().back());
        EXPECT_TRUE(host.Boxes().empty());
    }
}

}  // namespace
