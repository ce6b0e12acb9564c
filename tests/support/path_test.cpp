// C_CUPath: splitting by path, device-name drives, file names, the 255-byte part limit.
#include <gtest/gtest.h>

#include <string>

#include "support/cu_path.h"

namespace {

struct Parts {
    std::string drive, dir, name, ext;
};

// Each call splits with a new object, so no part of an earlier path can leak into the result.
Parts Split(const char* path)
{
    C_CUPath p;
    p.SetPath(path);
    return {p.GetDrive(), p.GetDir(), p.GetFName(), p.GetExt()};
}

void ExpectParts(const char* path, const Parts& expected)
{
    const Parts got = Split(path);
    const std::string shown = path ? path : "(null)";
    EXPECT_EQ(got.drive, expected.drive) << shown;
    EXPECT_EQ(got.dir, expected.dir) << shown;
    EXPECT_EQ(got.name, expected.name) << shown;
    EXPECT_EQ(got.ext, expected.ext) << shown;
}

}  // namespace

// The first colon ends the drive, the last slash of either kind ends the folder, and the last dot
// after that slash starts the extension. So the dot in C:\A.B\C belongs to the folder. Drive and
// extension keep their colon and dot, and the folder keeps its closing slash. After the drive, a
// second colon stays in the name when no slash follows (A:B:C gives B:C), but the text before the
// first slash is dropped in LPT1:X:\Y.Z.
TEST(CUPath, SplitByPath)
{
    const struct {
        const char* path;
        Parts parts;
    } cases[] = {
        {"C:\\DIR.V2\\FILE", {"C:", "\\DIR.V2\\", "FILE", ""}},
        {"ARCHIVE.TAR.GZ", {"", "", "ARCHIVE.TAR", ".GZ"}},
        {"A/B\\C.TXT", {"", "A/B\\", "C", ".TXT"}},
        {"USB:\\IMG\\A.BIN", {"USB:", "\\IMG\\", "A", ".BIN"}},
        {"C:\\IMG\\", {"C:", "\\IMG\\", "", ""}},
        {"C:BOOT.BIN", {"C:", "", "BOOT", ".BIN"}},
        {"C:", {"C:", "", "", ""}},
        {"\\\\SERVER\\SHARE\\X.DLL", {"", "\\\\SERVER\\SHARE\\", "X", ".DLL"}},
        {".PROFILE", {"", "", "", ".PROFILE"}},
        {"DIR\\.", {"", "DIR\\", "", "."}},
        {"NAME.", {"", "", "NAME", "."}},
        {"C:\\A.B\\C", {"C:", "\\A.B\\", "C", ""}},
        {"DEV:FILE.BIN", {"DEV:", "", "FILE", ".BIN"}},
        {"DEV:", {"DEV:", "", "", ""}},
        {"LPT1:X:\\Y.Z", {"LPT1:", "\\", "Y", ".Z"}},
        {"A:B:C", {"A:", "", "B:C", ""}},
        {"", {"", "", "", ""}},
        {nullptr, {"", "", "", ""}},
    };
    for (const auto& c : cases)
        ExpectParts(c.path, c.parts);
}

// One object is reused on purpose: "B" has neither drive nor folder, so anything kept from the
// first path would show. A null path must clear the parts as well.
TEST(CUPath, NewPathReplacesEveryPart)
{
    C_CUPath p;
    p.SetPath("USB:\\IMG\\A.BIN");
    p.SetPath("B");
    EXPECT_EQ(p.GetDrive(), "");
    EXPECT_EQ(p.GetDir(), "");
    EXPECT_EQ(p.GetFileName(), "B");
    p.SetPath(nullptr);
    EXPECT_EQ(p.GetFileName(), "");
    EXPECT_EQ(p.GetDrive(), "");
}

// Name and extension are joined again without loss: down.tar.gz splits into down.tar and .gz, and
// comes back whole.
TEST(CUPath, FileNameIsNameAndExtension)
{
    const struct {
        const char* path;
        const char* fileName;
    } cases[] = {
        {"C:\\IMG\\", ""},
        {"C:\\IMG\\BOOT", "BOOT"},
        {"BOOT.BIN", "BOOT.BIN"},
        {"USB:\\IMG\\A.BIN", "A.BIN"},
        {"..\\up/down.tar.gz", "down.tar.gz"},
    };
    for (const auto& c : cases) {
        C_CUPath p;
        p.SetPath(c.path);
        EXPECT_EQ(p.GetFileName(), c.fileName) << c.path;
    }
}

TEST(CUPath, LongPartsKeepTheirFirst255Bytes)
{
    const std::string n300(300, 'N'), d300(300, 'D'), e300(300, 'E');
    const std::string n255(255, 'N'), d255(255, 'D'), e255(255, 'E');
    ExpectParts(("C:\\" + n300 + ".TXT").c_str(), {"C:", "\\", n255, ".TXT"});
    // The limit counts the separators: the folder keeps its leading backslash and 254 letters and
    // loses the closing backslash. In the next check the dot and 254 letters remain.
    ExpectParts(("C:\\" + d300 + "\\A.BIN").c_str(), {"C:", ("\\" + d300 + "\\").substr(0, 255), "A", ".BIN"});
    ExpectParts(("A." + e300).c_str(), {"", "", "A", ("." + e300).substr(0, 255)});
    ExpectParts(n255.c_str(), {"", "", n255, ""});
}

TEST(CUPath, LongDeviceNameDriveIsBounded)
{
    // More text before the first colon than the drive holds: the drive keeps its first
    // 255 bytes, the rest of the path splits as usual.
    const std::string device(300, 'U');
    ExpectParts((device + ":\\IMG\\A.BIN").c_str(), {device.substr(0, 255), "\\IMG\\", "A", ".BIN"});
    // The colon counts towards the 255 bytes: after 255 letters it would be byte 256 and is
    // dropped, after 254 it is the last byte kept. Either way B is still split off as the name.
    ExpectParts((std::string(255, 'U') + ":B").c_str(), {std::string(255, 'U'), "", "B", ""});
    ExpectParts((std::string(254, 'U') + ":B").c_str(), {std::string(254, 'U') + ":", "", "B", ""});
}
