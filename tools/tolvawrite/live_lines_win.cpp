#include "live_lines.h"

#include <windows.h>

#include <cstdio>

bool LiveLines::Possible()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void LiveLines::Begin(size_t count)
{
    m_count = count;
    CONSOLE_SCREEN_BUFFER_INFO info;
    for (size_t i = 0; i < count; ++i)
        fputs("\n", stdout);
    fflush(stdout);
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        m_top = info.dwCursorPosition.Y - static_cast<SHORT>(count);
}

void LiveLines::Draw(size_t index, const std::string& text)
{
    std::string line = text;
    line.resize(79, ' ');
    COORD at = {0, static_cast<SHORT>(m_top + static_cast<int>(index))};
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), at);
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

void LiveLines::End()
{
    COORD below = {0, static_cast<SHORT>(m_top + static_cast<int>(m_count))};
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), below);
}
