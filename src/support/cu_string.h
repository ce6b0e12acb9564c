// C_CUString: the support library's string, a std::string of ANSI text in the system's
// code page (double-byte characters take two bytes), with a few operations of its own.
#pragma once
#include <cstddef>
#include <string>

class C_CUString : public std::basic_string<char> {
public:
    C_CUString() = default;
    C_CUString(const char* text);  // a null text gives an empty string
    C_CUString(const std::string& text) : std::basic_string<char>(text) {}
    virtual ~C_CUString() = default;
    C_CUString(const C_CUString&) = default;
    C_CUString& operator=(const C_CUString&) = default;

    // Upper case in the system's ANSI code page; a double-byte character is one unit.
    void MakeUpper();
    // The first `count` bytes: all of them when count is at least the length, none when 0 or below.
    C_CUString Left(int count) const;
    // From `position` to the end; a position past the end gives an empty string.
    C_CUString Mid(size_t position) const;
    // At most `count` bytes from `position`; a position past the end gives an empty string.
    C_CUString Mid(size_t position, size_t count) const;
};

C_CUString operator+(const C_CUString& left, const C_CUString& right);
C_CUString operator+(const C_CUString& left, const char* right);  // a null text appends nothing

// Bytes of the character that starts at `text` in the system's ANSI code page: 2 for a
// lead byte followed by a trail byte, else 1 (a lead byte before the NUL stands alone).
size_t AnsiCharLength(const char* text);

// The length of the longest run of whole characters at the start of `text` (`length`
// bytes) that fits in `limit` bytes: a double-byte character is never cut in two.
size_t AnsiPrefixLength(const char* text, size_t length, size_t limit);
