// CString: the class library's text, a NUL-terminated ANSI string with value semantics.
#pragma once
#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}  // a null text is empty
    CString(const std::string& text) : m_text(text) {}

    CString& operator=(const char* text)
    {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(const char* text)
    {
        if (text)
            m_text += text;
        return *this;
    }

    operator const char*() const { return m_text.c_str(); }
    const char* GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    bool operator==(const char* text) const { return m_text == (text ? text : ""); }

    // printf-style formatting; the result is as long as the text needs.
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list args);

private:
    std::string m_text;
};
