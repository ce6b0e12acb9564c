#include "support/cu_path.h"

#include <cstring>

namespace {

// Copies text[begin, end) into a part, keeping as many whole characters as fit its
// 255 bytes of text.
void CopyPart(char (&part)[C_CUPath::PART_SIZE], const char* begin, const char* end)
{
    const size_t kept = AnsiPrefixLength(begin, static_cast<size_t>(end - begin), C_CUPath::PART_SIZE - 1);
    memcpy(part, begin, kept);
    part[kept] = '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool HasPathSeparator(const char* text)
{
    for (; *text != '\0'; text += AnsiCharLength(text))
        if (IsSeparator(*text))
            return true;
    return false;
}

void C_CUPath::SetPath(const char* path)
{
    m_szDrive[0] = m_szDir[0] = m_szFName[0] = m_szExt[0] = '\0';
    m_strPath = C_CUString(path);
    if (m_strPath.empty())
        return;
    Split(m_strPath.c_str());
    if (m_szDrive[0] != '\0')
        return;
    // A device name such as USB: keeps its whole name as the drive. The colon cannot be
    // the trail byte of a double-byte character, so a plain search finds the real one.
    const size_t colon = m_strPath.find(':');
    if (colon == C_CUString::npos)
        return;
    const char* text = m_strPath.c_str();
    Split(text + colon + 1);
    CopyPart(m_szDrive, text, text + colon + 1);
}

// The runtime library's splitting: a two-byte drive when the second byte is a colon, the
// folder up to the last separator, the extension from the last dot of the name.
void C_CUPath::Split(const char* text)
{
    const char* rest = text;
    if (text[0] != '\0' && text[1] == ':')
        rest = text + 2;
    CopyPart(m_szDrive, text, rest);

    const char* nameBegin = rest;
    const char* lastDot = nullptr;
    const char* end = rest;
    for (; *end != '\0'; end += AnsiCharLength(end)) {
        if (IsSeparator(*end))
            nameBegin = end + 1;
        else if (*end == '.')
            lastDot = end;
    }
    const char* nameEnd = lastDot && lastDot >= nameBegin ? lastDot : end;
    CopyPart(m_szDir, rest, nameBegin);
    CopyPart(m_szFName, nameBegin, nameEnd);
    CopyPart(m_szExt, nameEnd, end);
}

C_CUString C_CUPath::GetDrive() const
{
    return C_CUString(m_szDrive);
}

C_CUString C_CUPath::GetDir() const
{
    return C_CUString(m_szDir);
}

C_CUString C_CUPath::GetFName() const
{
    return C_CUString(m_szFName);
}

C_CUString C_CUPath::GetExt() const
{
    return C_CUString(m_szExt);
}

C_CUString C_CUPath::GetFileName() const
{
    return GetFName() + m_szExt;
}
