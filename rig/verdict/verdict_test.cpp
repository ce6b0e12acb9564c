// The verdict's own parts, on small made-up logs and records: the protocol's commands
// for the cases the device's protocol spells out, the comparisons that must catch a
// block resent or sent after a failure, the records and the fault table as the tier
// reads them, and the baseline's turns.
#include <gtest/gtest.h>

#include "command_log.h"
#include "fault_table.h"
#include "job_record.h"
#include "protocol.h"
#include "record_pair.h"
#include "trace_times.h"

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// The log a faithful device would write for `expected`: answers of 8 bytes, blocks of
// 2048 with the expected data in front.
CommandLog Logged(const Expectation& expected)
{
    CommandLog log;
    for (const ExpectedCommand& e : expected) {
        LoggedCommand c;
        c.cdb = e.cdb;
        c.in = e.in;
        c.length = e.length;
        if (!e.refused) {
            c.data = e.data;
            c.data.resize(e.length, 0xEE);
        }
        log.push_back(c);
    }
    return log;
}

std::string Parameters(const ExpectedCommand& c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02x %02x%02x%02x%02x %u", c.cdb[1], c.cdb[5], c.cdb[4], c.cdb[3], c.cdb[2],
                  c.length);
    return text;
}

TEST(Protocol, StepsSendTheCommandsTheProtocolSpellsOut)
{
    ProtocolPlan p;
    p.LoadSteps(Bytes(10000, 1), 0xFFE7A000, Bytes(10000, 2), 500);
    std::vector<std::string> got;
    for (const ExpectedCommand& c : p.commands())
        got.push_back(Parameters(c));
    const std::vector<std::string> want = {
        "51 00000001 8",                                             // probe
        "55 ffe7a000 8", "72 00000800 2048", "72 00000800 2048",     // 4096 bytes at the byte address
        "55 ffe7b000 8", "72 00000800 2048", "72 00000800 2048",
        "55 ffe7c000 8", "72 00000800 2048",                         // the last 1808 bytes: one block
        "55 ffe7a000 8", "60 00000000 8",                            // started at its address
        "51 00000001 8", "62 00000000 8", "51 00000003 8",           // found again, area 0, check
        "55 000001f4 8", "72 00000800 2048", "72 00000800 2048",     // sectors 500, 508, 516
        "55 000001fc 8", "72 00000800 2048", "72 00000800 2048",
        "55 00000204 8", "72 00000800 2048",
        "51 00000004 8",                                             // end of transfer
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(p.commands()[8].data.size(), 10000u - 8192u) << "only the file's bytes of a last block are known";

    ProtocolPlan images;
    images.ImageSteps(true, true, Bytes(100, 3), 1, Bytes(100, 4), 0x1000, 0x20);
    got.clear();
    for (const ExpectedCommand& c : images.commands())
        got.push_back(Parameters(c));
    EXPECT_EQ(got, (std::vector<std::string>{"55 00001000 8", "62 00000001 8", "51 00000003 8", "53 00000000 8",
                                             "56 00000000 8", "55 00000020 8", "72 00000800 2048", "51 00000004 8",
                                             "51 00000003 8", "55 00000021 8", "72 00000800 2048", "51 00000004 8"}));
}

TEST(Protocol, TheComparisonCatchesWhatADllMightDoAfterAFailure)
{
    ProtocolPlan p;
    p.ImageSteps(true, true, Bytes(12288, 5), 24, {}, 0, 0);
    const Expectation job = p.commands();
    const size_t at = 8;  // the second block of the first transfer
    const Expectation failed = WithFailure(job, at, false);
    ASSERT_EQ(failed.size(), at + 1);
    EXPECT_TRUE(failed[at - 1].refused);
    EXPECT_EQ(Parameters(failed.back()), "51 00000004 8") << "the step ends its transfer";
    EXPECT_EQ(WithFailure(job, at, true).size(), at) << "a device gone receives nothing after its fault";

    const CommandLog faithful = Logged(failed);
    EXPECT_EQ(MatchExpected(faithful, failed), "");

    CommandLog resent = faithful;
    resent.insert(resent.begin() + at, Logged(job)[at - 1]);
    CommandLog sentOn = faithful;
    sentOn.insert(sentOn.begin() + at, Logged(job)[at]);
    CommandLog untold = faithful;
    untold.pop_back();
    CommandLog answered = faithful;
    answered[at - 1] = Logged(job)[at - 1];
    CommandLog polledTwice = faithful;
    polledTwice.insert(polledTwice.begin() + 4, faithful[4]);
    const struct {
        const char* what;
        const CommandLog& log;
        bool matches;
    } cases[] = {
        {"the failed block resent", resent, false},
        {"the next block sent after the failure", sentOn, false},
        {"no end of transfer", untold, false},
        {"the faulted block answered as if stored", answered, false},
        {"the erase polled twice", polledTwice, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchExpected(c.log, failed).empty(), c.matches) << MatchExpected(c.log, failed);
        EXPECT_EQ(FirstDifference(c.log, faithful, "a", "b").empty(), c.matches && c.log.size() == faithful.size());
    }
}

TEST(CommandLog, LinesAsTheModelWritesThem)
{
    const auto block = ParseLogLine("06720008000000000000 out 2048 00ff");
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->in);
    EXPECT_EQ(block->length, 2048u);
    EXPECT_EQ(block->data, (std::vector<uint8_t>{0x00, 0xFF}));
    const auto refused = ParseLogLine("06550800000000000000 in 8 ");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->data.empty());
    for (const char* bad : {"", "0655 in 8 ", "06550800000000000000 up 8 ", "06550800000000000000 in 1 0102",
                            "06550800000000000000 in 8 0x"})
        EXPECT_FALSE(ParseLogLine(bad)) << bad;
}

TEST(JobRecord, ReadsItsFieldsAndPassesOverOthers)
{
    const auto r = ParseRecord(
        R"({"run_id":"x1","job":"write","outcome":"failed","reason":"USB device download fail.","failed_step":2,)"
        R"("error_code":0,"scsi_status":2,"sense_key":5,"asc":36,"ascq":0,"bytes_done":[6000,9000,4096,0],)"
        R"("failed_command":114,"failure_kind":"status","bytes_moved":0,"lock":{"held":true}})");
    ASSERT_TRUE(r);
    const struct {
        const char* name;
        const char* value;
        bool holds;
    } cases[] = {
        {"outcome", "failed", true},  {"step", "2", true},      {"done", "4096", true},   {"done", "6144", false},
        {"status", "2", true},        {"sense", "05/24/00", true}, {"sense", "04/44/00", false},
        {"error", "121", false},      {"text", "USB_device_download_fail.", true},
        {"kind", "status", true},     {"kind", "short", false},    {"command", "72", true},
        {"command", "55", false},     {"moved", "0", true},        {"moved", "2048", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckReason(*r, c.name, c.value).empty(), c.holds) << c.name << "=" << c.value;
    const auto bare = ParseRecord(R"({"job":"write","outcome":"succeeded","failed_step":null})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->failedStep);
    EXPECT_FALSE(CheckReason(*bare, "done", "0").empty()) << "no failed step, no bytes of it";
    EXPECT_FALSE(CheckReason(*bare, "command", "72").empty()) << "no failed command";
    EXPECT_FALSE(CheckReason(*bare, "kind", "short").empty());
    EXPECT_FALSE(ParseRecord("not json"));
}

TEST(FaultTable, RowsAndTheirMistakes)
{
    std::string error;
    const auto row = ParseFaultRow("vanish 30 long 2 gone step=2 text=USB_device_download_fail.", error);
    ASSERT_TRUE(row) << error;
    EXPECT_EQ(row->at, 30u);
    EXPECT_TRUE(row->gone);
    EXPECT_EQ(row->reason.at("step"), "2");
    for (const char* bad : {"check 29 short 1", "check 0 short 1 exact", "check 29 short 1 partly",
                            "check 29 short 1 exact colour=red", "check 29 short 1 exact status="})
        EXPECT_FALSE(ParseFaultRow(bad, error)) << bad;
}

TEST(FaultTable, TheNativePathsOwnReasonTakesThePlaceOfWines)
{
    std::string error;
    const auto row = ParseFaultRow(
        "stall 30 short 2 exact kind=short moved=0 command=72 native:kind=request native:error=65543 native:moved=-",
        error);
    ASSERT_TRUE(row) << error;
    const std::map<std::string, std::string> wine = ReasonFor(*row, false), native = ReasonFor(*row, true);
    EXPECT_EQ(wine.at("kind"), "short");
    EXPECT_EQ(wine.count("error"), 0u);
    EXPECT_EQ(native.at("kind"), "request");
    EXPECT_EQ(native.at("error"), "65543");
    EXPECT_EQ(native.count("moved"), 0u) << "\"-\": not asserted on the native path";
    EXPECT_EQ(native.at("command"), "72");
    EXPECT_FALSE(ParseFaultRow("stall 30 short 2 exact native:colour=red", error));
}

// The paths' records of one job: every field asked for must agree, and a device passed
// over is compared by its outcome alone (its reason names the device as each path does).
TEST(RecordPair, FieldsAskedForMustAgree)
{
    const auto wine = ParseRecord(R"({"job":"write","outcome":"failed","failed_step":2,"error_code":0,)"
                                  R"("failure_kind":"short","failed_command":114,"reason":"USB device download fail."})");
    const auto native = ParseRecord(R"({"job":"write","outcome":"failed","failed_step":2,"error_code":65543,)"
                                    R"("failure_kind":"request","failed_command":114,"reason":"USB device download fail."})");
    ASSERT_TRUE(wine && native);
    EXPECT_NE(RecordDifference(*wine, *native, AllRecordFields()).find("error code"), std::string::npos);
    EXPECT_EQ(RecordDifference(*wine, *native, {"outcome", "step", "text", "command"}), "");
    const auto later = ParseRecord(R"({"job":"write","outcome":"failed","failed_step":3})");
    EXPECT_NE(RecordDifference(*wine, *later, {"step"}).find("failed step: Wine 2, native 3"), std::string::npos);
    const auto passedWine = ParseRecord(R"({"job":null,"outcome":"refused","reason":"the USB drive D: did not answer"})");
    const auto passedNative = ParseRecord(R"({"job":null,"outcome":"refused","reason":"the USB disk on 2-1 did not"})");
    EXPECT_EQ(RecordDifference(*passedWine, *passedNative, AllRecordFields()), "");
    EXPECT_NE(RecordsDifference({*wine}, {*native, *later}, AllRecordFields()), "");
}

TEST(Baseline, TurnsArePairedInTheSameStretchOfTime)
{
    // Wine: commands 4 ms apart; native: 2 ms apart, then 3 ms apart in the second turn.
    std::string wine, native;
    double t = 1.0;
    for (int turn = 0; turn < 2; ++turn) {
        for (int i = 0; i < 10; ++i, t += 0.004)
            wine += std::to_string(t) + " cbw 06 len 8 in -> status 0\n";
        wine += std::to_string(t) + " turn given\n";
        t += 0.5;  // a pause of its own: not a command's time
        for (int i = 0; i < 10; ++i, t += turn ? 0.003 : 0.002)
            native += std::to_string(t) + " cbw 06 len 8 in -> status 0\n";
        wine += std::to_string(t) + " turn back\n";
    }
    const auto b = TurnBaseline(ParseTrace(wine), ParseTrace(native));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pairs, 2u);
    EXPECT_NEAR(b->low, 4.0 / 3.0, 0.01);
    EXPECT_NEAR(b->high, 2.0, 0.01);
    EXPECT_NEAR(b->wine, 4000, 5);
}

}  // namespace
