// Strings and paths under a double-byte ANSI code page (932 or 936; this program's
// locale gives it one): a trail byte is never taken for "\" or a letter, and no cut
// splits a character in two.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "message_box_log.h"
#include "harness/dialog_watcher.h"
#include "harness/temp_dir.h"
#include "module_name_patch.h"
#include "support/cu_path.h"
#include "support/dll_loader.h"
#include "support/module_dir.h"

namespace {

// Double-byte characters in both code pages: the first has the trail byte "\", the
// second the trail byte "a".
const std::string TRAIL_BACKSLASH = "\x95\x5C";
const std::string TRAIL_LETTER = "\x83\x61";

class DoubleByte : public testing::Test {
protected:
    void SetUp() override
    {
        const UINT acp = GetACP();
        ASSERT_TRUE(acp == 932 || acp == 936) << "GetACP() is " << acp << ": this program needs a double-byte "
                                                 "code page from its locale (LC_ALL=ja_JP.UTF-8)";
        ASSERT_TRUE(IsDBCSLeadByte(0x95) && IsDBCSLeadByte(0x83));
    }
};

struct Parts {
    std::string drive, dir, name, ext;
};

Parts Split(const std::string& path)
{
    C_CUPath p;
    p.SetPath(path.c_str());
    return {p.GetDrive(), p.GetDir(), p.GetFName(), p.GetExt()};
}

}  // namespace

TEST_F(DoubleByte, TrailBackslashIsNotASeparator)
{
    const std::string T = TRAIL_BACKSLASH;
    const struct {
        std::string path;
        Parts parts;
    } cases[] = {
        {"C:\\" + T + "\\" + T + ".BIN", {"C:", "\\" + T + "\\", T, ".BIN"}},
        {"C:\\DIR\\" + T, {"C:", "\\DIR\\", T, ""}},
        {T + T, {"", "", T + T, ""}},
        {"USB:\\" + T + "\\A" + T + ".B", {"USB:", "\\" + T + "\\", "A" + T, ".B"}},
        {"C:\\X\x95", {"C:", "\\", "X\x95", ""}},  // a lead byte with no trail before the NUL
    };
    for (const auto& c : cases) {
        const Parts got = Split(c.path);
        EXPECT_EQ(got.drive, c.parts.drive) << c.path;
        EXPECT_EQ(got.dir, c.parts.dir) << c.path;
        EXPECT_EQ(got.name, c.parts.name) << c.path;
        EXPECT_EQ(got.ext, c.parts.ext) << c.path;
    }
}

// What tells a plain boot loader or writer name from a path of its own.
TEST_F(DoubleByte, PathSeparatorIsAWholeCharacter)
{
    const std::string T = TRAIL_BACKSLASH;
    const struct {
        std::string text;
        bool separator;
    } cases[] = {
        {T + ".bin", false},
        {T + T, false},
        {"A" + T + "B", false},
        {T + "\\boot.bin", true},
        {T + "/boot.bin", true},
        {"sub/" + T, true},
        {"\\" + T, true},
        {"X\x95", false},  // a lead byte with no trail before the NUL
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasPathSeparator(c.text.c_str()), c.separator) << c.text;
}

TEST_F(DoubleByte, PartLimitNeverCutsACharacter)
{
    const std::string a253(253, 'A'), a254(254, 'A');
    EXPECT_EQ(Split("C:\\" + a254 + TRAIL_BACKSLASH).name, a254);
    EXPECT_EQ(Split("C:\\" + a253 + TRAIL_BACKSLASH).name, a253 + TRAIL_BACKSLASH);
    EXPECT_EQ(Split("C:\\" + a254 + TRAIL_BACKSLASH + "\\F").dir, "\\" + a254);
    const std::string device = std::string(254, 'D');
    EXPECT_EQ(Split(device + TRAIL_LETTER + ":\\F").drive, device);
}

TEST_F(DoubleByte, MakeUpperKeepsTrailBytes)
{
    C_CUString text("c:\\" + TRAIL_LETTER + "\\x" + TRAIL_BACKSLASH + "a\x83");
    text.MakeUpper();
    EXPECT_EQ(text, "C:\\" + TRAIL_LETTER + "\\X" + TRAIL_BACKSLASH + "A\x83");

    // A double-byte letter is raised as one unit: the full-width small a.
    const bool japanese = GetACP() == 932;
    C_CUString wide(japanese ? "\x82\x81" : "\xA3\xE1");
    wide.MakeUpper();
    EXPECT_EQ(wide, japanese ? "\x82\x60" : "\xA3\xC1");
}

TEST_F(DoubleByte, ModuleDirKeepsDoubleByteFolders)
{
    const std::string folder = TRAIL_LETTER + TRAIL_BACKSLASH;
    const struct {
        std::string file;
        bool trailing;
        std::string expected;
    } cases[] = {
        {"c:\\tools\\" + folder + "\\x.dll", true, "C:\\TOOLS\\" + folder + "\\"},
        {"c:\\tools\\" + folder + "\\x.dll", false, "C:\\TOOLS\\" + folder},
        {"c:\\" + TRAIL_BACKSLASH + "\\x.dll", false, "C:\\" + TRAIL_BACKSLASH},
        {"c:\\" + TRAIL_BACKSLASH + "x.dll", true, "C:\\"},
    };
    for (const auto& c : cases) {
        ModuleNamePatch patch(c.file);
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(GetModuleDir(c.trailing), c.expected) << c.file << " trailing " << c.trailing;
    }
}

TEST_F(DoubleByte, LongMessageIsCutBetweenCharacters)
{
    // "Load '" and the folder, evened so that a double-byte character spans bytes 510 and 511.
    std::string path = NewTempDir("dbcs");
    if ((6 + path.size()) % 2 != 0)
        path += "x";
    for (int i = 0; i < 300; ++i)
        path += TRAIL_BACKSLASH;
    path += ".dll";
    MessageBoxLog log(GetModuleHandleA(nullptr));
    DialogWatcher watcher;
    watcher.AnswerAllBoxes(IDOK);
    EXPECT_EQ(LoadDllLibrary(path.c_str(), "Cut", nullptr, TRUE), nullptr);
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, ("Load '" + path).substr(0, 510));
}
