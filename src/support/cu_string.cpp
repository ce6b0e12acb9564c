/*
 * Walks ANSI text by whole characters where upper-casing or a length limit needs it.
 * AnsiCharLength sizes each character, and MakeUpper and AnsiPrefixLength advance by that size, so
 * their text must start on a character boundary. Left and Mid count plain bytes and can split a
 * double-byte character.
 */
#include "support/cu_string.h"

#include <windows.h>

C_CUString::C_CUString(const char* text) : std::basic_string<char>(text ? text : "") {}

namespace {

// Upper-cases one character of `size` bytes in place through the wide form of the code
// page. A character whose upper case does not take the same bytes is left as it is, so
// the string keeps its length and no neighbour is touched.
void UpperOneChar(char* unit, int size)
{
    wchar_t wide[2] = {};
    // An invalid sequence gives 0 here and keeps its bytes.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, unit, size, wide, 2) != 1)
        return;
    CharUpperBuffW(wide, 1);
    char upper[4] = {};
    BOOL lossy = FALSE;
    // The size test alone would accept a one-byte default character put in for an upper case the
    // code page lacks.
    if (WideCharToMultiByte(CP_ACP, 0, wide, 1, upper, sizeof upper, nullptr, &lossy) == size && !lossy) {
        for (int i = 0; i < size; ++i)
            unit[i] = upper[i];
    }
}

}  // namespace

void C_CUString::MakeUpper()
{
    for (size_t i = 0; i < size();) {
        char* unit = &(*this)[i];
        const size_t length = AnsiCharLength(unit);
        const unsigned char byte = static_cast<unsigned char>(*unit);
        if (length == 1 && byte < 0x80) {
            if (byte >= 'a' && byte <= 'z')
                *unit = static_cast<char>(byte - 'a' + 'A');
        } else {
            UpperOneChar(unit, static_cast<int>(length));
        }
        i += length;
    }
}

C_CUString C_CUString::Left(int count) const
{
    if (count <= 0)
        return C_CUString();
    return C_CUString(substr(0, static_cast<size_t>(count)));
}

C_CUString C_CUString::Mid(size_t position) const
{
    // substr throws for a position past the end, hence the check first.
    return position < size() ? C_CUString(substr(position)) : C_CUString();
}

C_CUString C_CUString::Mid(size_t position, size_t count) const
{
    return position < size() ? C_CUString(substr(position, count)) : C_CUString();
}

C_CUString operator+(const C_CUString& left, const C_CUString& right)
{
    C_CUString joined(left);
    joined.append(right);
    return joined;
}

C_CUString operator+(const C_CUString& left, const char* right)
{
    C_CUString joined(left);
    if (right)
        joined.append(right);
    return joined;
}

size_t AnsiCharLength(const char* text)
{
    return IsDBCSLeadByte(static_cast<BYTE>(text[0])) && text[1] != '\0' ? 2 : 1;
}

size_t AnsiPrefixLength(const char* text, size_t length, size_t limit)
{
    size_t kept = 0;
    while (kept < length) {
        // The run's last byte counts as one without reading past it. For characters of 1, 2 and 2
        // bytes, a limit of 3 keeps 3 and a limit of 2 keeps 1.
        const size_t next = kept + (kept + 1 < length ? AnsiCharLength(text + kept) : 1);
        if (next > limit)
            break;
        kept = next;
    }
    return kept;
}
