// C_CUString: the support library's string, a std::string of ANSI text in the system's
// code page (double-byte characters take two bytes), with a few operations of its own.
#pragma once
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
    C_CUString Left(int count) const;
    C_CUString Mid(size_t position) const;
    C_CUString Mid(size_t position, size_t count) const;
};

C_CUString operator+(const C_CUString& left, const C_CUString& right);
C_CUString operator+(const C_CUString& left, const char* right);  // a null text appends nothing
