// The progress of a job on the console: one line per file with its percentage, bytes,
// MiB/s and time left. On a terminal the line is redrawn in place; otherwise a plain
// line is printed at every tenth of the file, so that a log stays short.
#pragma once
#include <cstdint>
#include <string>

#include "stopwatch.h"

class ProgressView {
public:
    explicit ProgressView(bool inPlace) : m_inPlace(inPlace) {}

    // Starts the line of the next file; ends the line of the previous one.
    void BeginFile(const std::string& label, uint32_t bytes);
    // The current file is `percent` done (0 to 100).
    void Update(int percent);
    // Ends the current file's line, if one is open.
    void EndFile();
    // Prints a line of its own below the progress.
    void Message(const std::string& line);

    // Bytes moved so far in every file begun since the last Reset.
    uint64_t BytesDone() const { return m_bytesBefore + m_bytesNow; }
    void Reset();

private:
    std::string Line() const;
    void Draw();

    bool m_inPlace;
    bool m_open = false;        // a file's line is on the screen and not ended
    std::string m_label;
    uint32_t m_bytes = 0;
    int m_percent = -1;
    int m_lastPrinted = -1;     // percentage of the last plain line
    double m_lastDraw = 0;      // seconds, for in-place redraws
    size_t m_drawnWidth = 0;    // characters of the line now on the screen
    uint64_t m_bytesBefore = 0; // bytes of the files already ended
    uint64_t m_bytesNow = 0;    // bytes of the current file
    Stopwatch m_clock;
};

// "12.5 KiB", "3.25 MiB".
std::string FormatBytes(uint64_t bytes);
// Throughput in MiB/s with one decimal, "-" when no time has passed.
std::string FormatRate(uint64_t bytes, double seconds);
