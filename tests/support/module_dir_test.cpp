// GetModuleDir: by the module file name the system reports, by the recorded module, and
// when the system gives no usable name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "module_name_patch.h"
#include "support/module_dir.h"
#include "support/module_instance.h"

namespace {

// The patch lasts only until the return, so each call stands alone. The check is an EXPECT because
// ASSERT can't be used in a function that returns a value.
std::string DirFor(const std::string& moduleFile, bool trailing)
{
    ModuleNamePatch patch(moduleFile);
    EXPECT_TRUE(patch.active());
    return GetModuleDir(trailing);
}

// Works out the expected folder without GetModuleDir. Only a to z are raised, and the cut keeps
// the last backslash.
std::string UpperFolderOf(const char* file)
{
    std::string text(file);
    for (char& ch : text)
        ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return text.substr(0, text.rfind('\\') + 1);
}

}  // namespace

TEST(ModuleDir, ByModuleFileName)
{
    // Without the trailing backslash, a file in the root gives just "C:". A name with a drive but
    // no folder, "c:x.dll", gives "C:\" in both forms.
    const struct {
        const char* file;
        const char* withTrailing;
        const char* withoutTrailing;
    } cases[] = {
        {"c:\\Tools\\Lib\\X.dll", "C:\\TOOLS\\LIB\\", "C:\\TOOLS\\LIB"},
        {"C:\\X.DLL", "C:\\", "C:"},
        {"\\\\server\\share\\dir\\x.dll", "\\\\SERVER\\SHARE\\DIR\\", "\\\\SERVER\\SHARE\\DIR"},
        {"\\\\server\\share\\x.dll", "\\\\SERVER\\SHARE\\", "\\\\SERVER\\SHARE"},
        {"c:x.dll", "C:\\", "C:\\"},
        {"c:tools\\x.dll", "C:\\TOOLS\\", "C:\\TOOLS"},
        {"z:\\work\\build.v2\\x.exe", "Z:\\WORK\\BUILD.V2\\", "Z:\\WORK\\BUILD.V2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirFor(c.file, true), c.withTrailing) << c.file;
        EXPECT_EQ(DirFor(c.file, false), c.withoutTrailing) << c.file;
    }
}

TEST(ModuleDir, JoinedNameKeepsItsCase)
{
    // Only the folder is raised to capitals; what is joined to it afterwards keeps its spelling.
    const std::string folder = DirFor("c:\\tools\\x.dll", true);
    EXPECT_EQ(C_CUString(folder) + "UsbUbp\\A.BIN", "C:\\TOOLS\\UsbUbp\\A.BIN");
    EXPECT_EQ(C_CUString(folder) + "ImageWriter\\w.img", "C:\\TOOLS\\ImageWriter\\w.img");
}

TEST(ModuleDir, NoUsableNameGivesEmptyFolder)
{
    const ModuleNamePatch::Answer answers[] = {ModuleNamePatch::Answer::Fail, ModuleNamePatch::Answer::Cut};
    for (auto answer : answers) {
        ModuleNamePatch patch("", answer);
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(GetModuleDir(true), "") << static_cast<int>(answer);
        EXPECT_EQ(GetModuleDir(false), "") << static_cast<int>(answer);
    }
    // A name of 259 characters still fits the buffer with its NUL.
    const std::string longest = "C:\\" + std::string(250, 'd') + "\\x.dll";
    // 3 for the drive and root, 250 for the folder and 6 for "\x.dll" make 259, one less than
    // MAX_PATH.
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(DirFor(longest, true), "C:\\" + std::string(250, 'D') + "\\");
}

TEST(ModuleDir, FollowsTheRecordedModule)
{
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The first half relies on no module being recorded, in which case the folder is that of the
    // program.
    ASSERT_EQ(g_hModuleInstance, nullptr);
    EXPECT_EQ(GetModuleDir(true), UpperFolderOf(exe));

    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    char kernelFile[MAX_PATH] = {};
    GetModuleFileNameA(kernel, kernelFile, MAX_PATH);
    g_hModuleInstance = kernel;
    const std::string kernelDir = GetModuleDir(true);
    // Put back before the results are compared, so that later tests again find no module recorded.
    g_hModuleInstance = nullptr;
    EXPECT_EQ(kernelDir, UpperFolderOf(kernelFile));
    // If both files lay in one folder, the check above would pass even with the recorded module
    // ignored.
    EXPECT_NE(kernelDir, UpperFolderOf(exe));
}
