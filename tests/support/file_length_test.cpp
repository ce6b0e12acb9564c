// GetFileLength through the system's file-size query (no FileAttributes.dll beside this
// program): missing, empty, ordinary, locked and sparse files past 4 GiB.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/handle.h"
#include "harness/temp_dir.h"
#include "support/file_length.h"

namespace {

// Makes a file of `size` bytes by moving its end; the file system keeps it sparse.
bool MakeSizedFile(const std::string& path, LONGLONG size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const CHandle opened(file);
    LARGE_INTEGER end;
    end.QuadPart = size;
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

class FileLength : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetModuleHandleA("FileAttributes.dll"), nullptr)
            << "a FileAttributes.dll beside this program answers instead of the system's query";
    }
    std::string File(const char* name) const { return m_dir + name; }

    std::string m_dir = NewTempDir("file-length");
};

}  // namespace

TEST_F(FileLength, BySize)
{
    const struct {
        const char* name;
        LONGLONG size;
        // The low 32 bits of the size read as a signed number: 0x80000000 gives -2147483648, and 4
        // GiB plus 10, 0x10000000A, gives 10.
        int expected;
    } cases[] = {
        {"empty.bin", 0, 0},
        {"one.bin", 1, 1},
        {"image.bin", 123456, 123456},
        {"largest-positive.bin", 0x7FFFFFFFLL, 0x7FFFFFFF},
        {"past-2gib.bin", 0x80000000LL, static_cast<int>(0x80000000u)},
        // Only the low 32 bits are reported.
        {"4gib-plus-10.bin", 0x100000000LL + 10, 10},
        // Its low 32 bits are all ones: indistinguishable from a failure.
        {"4gib-minus-1.bin", 0xFFFFFFFFLL, -1},
    };
    for (const auto& c : cases) {
        const std::string path = File(c.name);
        ASSERT_TRUE(MakeSizedFile(path, c.size)) << path;
        EXPECT_EQ(GetFileLength(path.c_str()), c.expected) << c.name;
        DeleteFileA(path.c_str());
    }
}

TEST_F(FileLength, MissingFileIsMinusOne)
{
    // Three ways to have no file: a missing name, a missing folder, and a path that is itself a
    // folder.
    EXPECT_EQ(GetFileLength(File("absent.bin").c_str()), -1);
    EXPECT_EQ(GetFileLength((m_dir + "no-such-folder\\x.bin").c_str()), -1);
    EXPECT_EQ(GetFileLength(m_dir.c_str()), -1);
}

TEST_F(FileLength, FileHeldForWritingIsMinusOne)
{
    const std::string path = File("locked.bin");
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(4096, 1)));
    CHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(writer.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileLength(path.c_str()), -1);
    writer.Reset();
    EXPECT_EQ(GetFileLength(path.c_str()), 4096);
}

TEST_F(FileLength, FileOpenForSharedReadingIsMeasured)
{
    const std::string path = File("shared.bin");
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(700, 2)));
    const CHandle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(reader.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileLength(path.c_str()), 700);
}
