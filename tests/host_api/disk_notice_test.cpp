// A box that does not end the job (the lookup of FileAttributes.dll's GetFileLen, which
// this program's folder lacks): with HOST_OPTION_NO_BOXES its text comes as STATUS_NOTICE
// and the job goes on to its success; without the option, and in a modal run, it stays a
// box and no notice code is posted.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "harness/temp_dir.h"

namespace {

constexpr char kLookupLead[] = "Get 'GetFileLen()' address from '";

TEST(DiskNotice, ABoxThatDoesNotEndTheJobIsPostedAsANoticeOnlyWithoutBoxes)
{
    struct Case {
        const char* what;
        unsigned options;
        int modal;
        bool notice;  // its text is posted with STATUS_NOTICE, and no box shows
    } const cases[] = {
        {"no boxes, modeless", HOST_OPTION_NO_BOXES, 0, true},
        {"no options, modeless", 0, 0, false},
        {"no boxes, modal", HOST_OPTION_NO_BOXES, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskHost host;
        host.watcher().AnswerAllBoxes(IDOK);
        host.MakeDisk(4096);
        ASSERT_EQ(0, host.dll().SetHostOptions(c.options));
        DiskCall call = host.Call(c.modal);
        const std::string one = host.AddFile("one.img", PatternBytes(8192, 1));
        const std::string three = host.AddFile("three.img", PatternBytes(4096, 3));
        call.image1 = one.c_str();
        call.image2Offset = 65536;
        call.image3 = three.c_str();  // its length is looked up in the setup
        if (c.modal) {
            EXPECT_EQ(0, host.Run(call));
        } else {
            EXPECT_EQ(1, host.RunModeless(call));
        }
        const std::vector<std::string> statuses = host.Statuses();
        const auto notice = std::find_if(statuses.begin(), statuses.end(), [](const std::string& s) {
            return s.size() > 3 && s.compare(s.size() - 3, 3, "|-3") == 0;
        });
        const std::vector<BoxCall> boxes = host.Boxes();
        if (c.notice) {
            ASSERT_NE(statuses.end(), notice) << Joined(statuses);
            EXPECT_EQ(0, notice->find(kLookupLead)) << *notice;
            EXPECT_EQ(0, std::count_if(statuses.begin(), statuses.end(),
                                       [](const std::string& s) { return s.find("|-1") != std::string::npos; }))
                << "a notice is no failure: " << Joined(statuses);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(statuses.end(), notice) << Joined(statuses);
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(0u, boxes[0].text.find(kLookupLead)) << boxes[0].text;
        }
        if (!c.modal)
            EXPECT_EQ("Write success.|-2", statuses.back()) << Joined(statuses);
    }
}

}  // namespace
