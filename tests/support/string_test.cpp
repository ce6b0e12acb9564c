// C_CUString: null texts, Left and Mid at their bounds, joining, upper case.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/cu_string.h"

TEST(CUString, NullTextIsEmpty)
{
    EXPECT_EQ(C_CUString(static_cast<const char*>(nullptr)), "");
    const C_CUString left("C:\\TOOLS\\");
    const C_CUString joined = left + static_cast<const char*>(nullptr);
    EXPECT_EQ(joined, "C:\\TOOLS\\");
    EXPECT_EQ(left, "C:\\TOOLS\\");
}

TEST(CUString, LeftByCount)
{
    const C_CUString text("BOOT.BIN");
    const struct {
        int count;
        const char* expected;
    } cases[] = {{-5, ""}, {0, ""}, {1, "B"}, {4, "BOOT"}, {8, "BOOT.BIN"}, {9, "BOOT.BIN"}, {0x7FFFFFFF, "BOOT.BIN"}};
    for (const auto& c : cases)
        EXPECT_EQ(text.Left(c.count), c.expected) << "count " << c.count;
}

TEST(CUString, MidByPositionAndCount)
{
    const C_CUString text("BOOT.BIN");
    EXPECT_EQ(text.Mid(5), "BIN");
    EXPECT_EQ(text.Mid(0), "BOOT.BIN");
    EXPECT_EQ(text.Mid(8), "");
    EXPECT_EQ(text.Mid(2, 3), "OT.");
    EXPECT_EQ(text.Mid(5, 100), "BIN");
    EXPECT_EQ(text.Mid(3, 0), "");
    // Past the end: empty rather than an exception out of a DLL export.
    EXPECT_EQ(text.Mid(9), "");
    EXPECT_EQ(text.Mid(50, 2), "");
}

TEST(CUString, JoinKeepsBothSidesAndAddsNoSeparator)
{
    const C_CUString folder("C:\\TOOLS\\");
    EXPECT_EQ(folder + C_CUString("UsbUbp\\a.bin"), "C:\\TOOLS\\UsbUbp\\a.bin");
    EXPECT_EQ(folder + "\\x", "C:\\TOOLS\\\\x");
    EXPECT_EQ(C_CUString("C:") + "x", "C:x");
}

TEST(CUString, MakeUpperAscii)
{
    C_CUString text("c:\\tools\\Lib\\x.dll 0-9_~[]{}@`");
    text.MakeUpper();
    EXPECT_EQ(text, "C:\\TOOLS\\LIB\\X.DLL 0-9_~[]{}@`");
}

TEST(CUString, MakeUpperSingleByteCodePage)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "code page " << GetACP();
    // e acute, y diaeresis, micro sign (its upper case is not in the code page: kept), sharp s (none)
    C_CUString text("\xE9\xFF\xB5\xDF");
    text.MakeUpper();
    EXPECT_EQ(text, "\xC9\x9F\xB5\xDF");
}
