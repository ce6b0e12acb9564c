// A block of lines redrawn in place on the terminal, one per device of a several-device
// run, below what was printed before. Each platform moves the cursor in its own way
// (live_lines_win.cpp: the console's API; linux/live_lines.cpp: the terminal's escapes).
#pragma once
#include <cstddef>
#include <string>

class LiveLines {
public:
    // Whether standard output can be redrawn in place.
    static bool Possible();
    // Makes room for `count` lines below the cursor.
    void Begin(size_t count);
    // Redraws line `index` of the block.
    void Draw(size_t index, const std::string& line);
    // Puts the cursor below the block.
    void End();

private:
    size_t m_count = 0;
    int m_top = 0;  // the console row of the first line (Windows)
};
