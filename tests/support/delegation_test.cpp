// GetFileLength handed to the FileAttributes.dll that lies beside this program, loaded
// while the program started. The library reads a file's attributes without opening it,
// so it also measures a file that the system's own query cannot open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "harness/temp_dir.h"
#include "support/file_length.h"

namespace {

std::string ModuleFile(HMODULE module)
{
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    return name;
}

std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.rfind('\\') + 1);
}

}  // namespace

TEST(Delegation, LibraryBesideTheProgramWasLoadedAtStart)
{
    HMODULE lib = GetModuleHandleA("FileAttributes.dll");
    ASSERT_NE(lib, nullptr);
    const std::string expected = FolderOf(ModuleFile(nullptr)) + "FileAttributes.dll";
    EXPECT_EQ(lstrcmpiA(ModuleFile(lib).c_str(), expected.c_str()), 0) << ModuleFile(lib) << " / " << expected;
}

TEST(Delegation, LengthsComeFromTheLibrary)
{
    const std::string dir = NewTempDir("delegation");
    const std::string path = dir + "locked.bin";
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(4096, 3)));
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The system's query could not open it now...
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    // ...the library answers all the same.
    EXPECT_EQ(GetFileLength(path.c_str()), 4096);
    CloseHandle(writer);

    const std::string empty = dir + "empty.bin";
    ASSERT_TRUE(WriteFileBytes(empty, {}));
    EXPECT_EQ(GetFileLength(empty.c_str()), 0);
    EXPECT_EQ(GetFileLength((dir + "absent.bin").c_str()), -1);
    DeleteFileA(path.c_str());
    DeleteFileA(empty.c_str());
    RemoveDirectoryA(dir.c_str());
}
