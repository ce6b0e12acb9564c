#include "live_lines.h"

#include <unistd.h>

#include <cstdio>

bool LiveLines::Possible() { return isatty(STDOUT_FILENO) != 0; }

void LiveLines::Begin(size_t count)
{
    m_count = count;
    for (size_t i = 0; i < count; ++i)
        fputs("\n", stdout);
    fflush(stdout);
}

// The cursor stays below the block between draws: each line is reached by moving up to it
// and back.
void LiveLines::Draw(size_t index, const std::string& text)
{
    const size_t up = m_count - index;
    printf("\033[%zuA\r\033[K%.79s\033[%zuB\r", up, text.c_str(), up);
    fflush(stdout);
}

void LiveLines::End() { fflush(stdout); }
