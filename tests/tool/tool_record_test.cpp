// --json: one line per job and device, checked field by field; and a failed verify, which
// names the file and the first byte that differs, on the console and in the record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tool_fixture.h"
#include "tool_records.h"

namespace {

using nlohmann::json;

// The SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Runs a write and a verify into a record file that already has a line, then checks the two new
// lines against a table, and the image hashes against a known digest and against each other.
TEST(ToolRecord, EachJobAppendsOneLineWithItsFields)
{
    JobFiles f;
    WriteText(f.boot, "abc");
    const std::string record = f.dir + "record.json";
    WriteText(record, "{\"earlier\":true}\n");  // appended to, never replaced
    const ToolRun run = RunTool(Concat({"--virtual", f.device, "--drive", "E:", "--json", record},
                                       Concat(f.Write(), {"verify", "--image1", f.image1, "--image2", f.image2})));
    SCOPED_TRACE(Describe(run));
    ASSERT_EQ(run.exitCode, 0u);
    const std::vector<json> lines = Records(record);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]["earlier"].get<bool>());
    // The expected byte counts are sums over the files of a job: 60715 for the write, which
    // includes the 3 bytes of "abc", and 51712 for the verify, which reads only the two images.
    const struct {
        const char* job;
        uint64_t bytes;
        std::vector<std::string> roles;
    } cases[] = {
        {"write", 3 + 9000 + 40 * 1024 + 10 * 1024 + 512, {"written", "written", "written", "written"}},
        {"verify", 40 * 1024 + 10 * 1024 + 512, {"compared", "compared"}},
    };
    for (size_t i = 0; i < 2; ++i) {
        const json& j = lines[i + 1];
        SCOPED_TRACE(j.dump());
        const auto& c = cases[i];
        EXPECT_EQ(j["job"], c.job);
        EXPECT_EQ(j["index"], i + 1);
        EXPECT_EQ(j["outcome"], "succeeded");
        EXPECT_EQ(j["reason"], "");
        EXPECT_EQ(j["drive"], "E:");
        EXPECT_EQ(j["tool"], "2.0.0");
        EXPECT_EQ(j["dll"], "1.0.0.0");
        const std::string time = j["time"];
        EXPECT_EQ(time.size(), 24u) << time;
        // In a time such as 2000-01-01T00:00:00.000Z the T is character 10 and the Z is character
        // 23, the last of 24.
        EXPECT_EQ(time.substr(10, 1) + time.substr(23), "TZ") << time;
        EXPECT_EQ(j["bytes"], c.bytes);
        EXPECT_TRUE(j["failed_step"].is_null());
        EXPECT_TRUE(j["first_difference"].is_null());
        EXPECT_EQ(j["error_code"], 0);
        EXPECT_GT(j["seconds"].get<double>(), 0.0);
        EXPECT_TRUE(j["mib_per_s"].is_number());
        // Four entries for either job, although the verify names only two images.
        EXPECT_EQ(j["bytes_done"].size(), 4u);
        ASSERT_EQ(j["images"].size(), c.roles.size());
        for (size_t k = 0; k < c.roles.size(); ++k)
            EXPECT_EQ(j["images"][k]["role"], c.roles[k]) << k;
    }
    // The boot file was set to "abc" so that its hash can be checked against a published value
    // rather than one the tool computed itself.
    EXPECT_EQ(lines[1]["images"][0]["sha256"], kAbcDigest);
    EXPECT_EQ(lines[1]["images"][0]["bytes"], 3);
    EXPECT_EQ(lines[1]["images"][0]["file_bytes"], 3) << "the hash is of the whole file";
    // image1 is the third file of the write but the first of the verify, hence the different
    // indexes.
    EXPECT_EQ(lines[1]["images"][2]["sha256"], lines[2]["images"][0]["sha256"]) << "the same image written and compared";
    EXPECT_EQ(lines[1]["images"][2]["sha256"].get<std::string>().size(), 64u);
}

TEST(ToolRecord, AFailedVerifyNamesTheFileAndTheFirstDifferingByte)
{
    JobFiles f;
    // This full write puts image2 on the device once. The runs below write without --image2, so
    // the second area keeps these bytes and the verify compares them with a changed copy.
    ASSERT_EQ(RunTool(Concat({"--virtual", f.device}, f.Write())).exitCode, 0u);
    const std::string record = f.dir + "record.json";
    // The first byte of image2, one inside it, and its last: the file has 10752 bytes, so 10 *
    // 1024 + 511 is offset 10751.
    const struct {
        size_t offset;
    } cases[] = {{0}, {600}, {10 * 1024 + 511}};
    for (const auto& c : cases) {
        // One byte is flipped in a fresh copy for each case. XOR with 0xFF inverts all its bits,
        // so it differs whatever its value was, and it is the only and therefore the first
        // difference.
        std::vector<uint8_t> changed = f.image2Bytes;
        changed[c.offset] ^= 0xFF;
        const std::string changedPath = f.dir + "changed" + std::to_string(c.offset) + ".img";
        WriteFileBytes(changedPath, changed);
        // The tool appends to the record, so the last case's file has to go for the count of two
        // lines to hold.
        DeleteFileA(record.c_str());
        const ToolRun run = RunTool({"--virtual", f.device, "--json", record, "write", "--boot", f.boot, "--writer",
                                     f.writer, "--image1", f.image1, "verify", "--image1", f.image1, "--image2",
                                     changedPath});
        SCOPED_TRACE(Describe(run));
        EXPECT_EQ(run.exitCode, 1u);
        const std::string name = "changed" + std::to_string(c.offset) + ".img";
        EXPECT_TRUE(Contains(run.out, name + " differs from the device at byte " + std::to_string(c.offset)));
        const std::vector<json> lines = Records(record);
        ASSERT_EQ(lines.size(), 2u);
        const json& verify = lines[1];
        EXPECT_EQ(verify["outcome"], "failed");
        EXPECT_EQ(verify["first_difference"], c.offset);
        EXPECT_EQ(verify["failed_step"], 3);
        EXPECT_NE(verify["failed_file"].get<std::string>().find(name), std::string::npos);
        EXPECT_TRUE(verify["mib_per_s"].is_null()) << "no throughput for a failed job";
        EXPECT_FALSE(Contains(SplitLines(run.out, false).back(), "MiB/s")) << "nor on the summary line";
    }
}

}  // namespace
