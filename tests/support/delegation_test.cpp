// GetFileLength handed to the FileAttributes.dll that lies beside this program, loaded
// while the program started. The library reads a file's attributes without opening it,
// so it also measures a file that the system's own query cannot open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "module_name_patch.h"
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

// A file that this test holds open for writing, shared with no one: the system's own
// query cannot open it, the library still reads its length.
class LockedFile {
public:
    explicit LockedFile(size_t size) : m_path(NewTempDir("locked") + "locked.bin")
    {
        if (WriteFileBytes(m_path, PatternBytes(size, 3)))
            m_writer.Reset(CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool locked() const { return bool(m_writer); }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
    CHandle m_writer;
};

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
    LockedFile file(4096);
    ASSERT_TRUE(file.locked());
    const CHandle reader(CreateFileA(file.path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(reader.Get(), INVALID_HANDLE_VALUE) << "the system's query could open the locked file";
    EXPECT_EQ(GetFileLength(file.path()), 4096);

    const std::string dir = NewTempDir("delegation");
    const std::string empty = dir + "empty.bin";
    ASSERT_TRUE(WriteFileBytes(empty, {}));
    EXPECT_EQ(GetFileLength(empty.c_str()), 0);
    EXPECT_EQ(GetFileLength((dir + "absent.bin").c_str()), -1);
}

TEST(Delegation, AnotherObjectLoadsAndReleasesItsOwnReference)
{
    LockedFile file(512);
    ASSERT_TRUE(file.locked());
    {
        C_CUFileAttributes other;
        EXPECT_EQ(other.GetFileLength(file.path()), 512);
    }
    // The start-up object's library is still loaded and answering.
    EXPECT_NE(GetModuleHandleA("FileAttributes.dll"), nullptr);
    EXPECT_EQ(GetFileLength(file.path()), 512);
}

TEST(Delegation, NoFolderKnownMeansNoLibrary)
{
    LockedFile file(512);
    ASSERT_TRUE(file.locked());
    ModuleNamePatch noName("", ModuleNamePatch::Answer::Fail);
    ASSERT_TRUE(noName.active());
    // Not the bare name either, which would find the library already loaded or search the path.
    C_CUFileAttributes other;
    EXPECT_EQ(other.GetFileLength(file.path()), -1);
}

TEST(Delegation, DestructionReleasesTheLibrary)
{
    // A copy in another folder loads as a module of its own, so its release shows.
    const std::string dir = NewTempDir("release");
    const std::string copy = dir + "FileAttributes.dll";
    ASSERT_TRUE(CopyFileA((FolderOf(ModuleFile(nullptr)) + "FileAttributes.dll").c_str(), copy.c_str(), FALSE));
    {
        ModuleNamePatch host(dir + "host.exe");
        ASSERT_TRUE(host.active());
        C_CUFileAttributes other;
        EXPECT_NE(GetModuleHandleA(copy.c_str()), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr);
}
