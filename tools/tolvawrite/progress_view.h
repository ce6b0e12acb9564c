// The progress of a job on the console: one line per file with its percentage, bytes,
// MiB/s, the file's time left and the whole plan's. On a terminal the line is redrawn in
// place; otherwise a plain line is printed at every tenth of the file, so that a log
// stays short. A worker of a several-device run prints machine lines for its parent
// instead (worker_protocol.h). While the DLL searches for the device the line says so
// and counts the seconds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "stopwatch.h"

enum class ProgressForm { Auto, InPlace, Lines, Worker };

class ProgressView {
public:
    explicit ProgressView(ProgressForm form) : m_form(form) {}

    // The whole run's bytes, for the plan's time left; counted from now.
    void StartPlan(uint64_t totalBytes);
    // The job now running, by its command word (for the worker's lines).
    void StartJob(const std::string& name) { m_job = name; }
    // Starts the line of the next file; ends the line of the previous one.
    void BeginFile(const std::string& label, uint32_t bytes);
    // The current file is `percent` done (0 to 100).
    void Update(int percent);
    // The DLL is searching for the device: the line says `what` and counts the seconds.
    void BeginWait(const std::string& what);
    // Redraws a waiting line whose count of seconds has moved; called about once a second.
    void Tick();
    // Ends the current file's line, if one is open.
    void EndFile();
    // Prints a line of its own below the progress.
    void Message(const std::string& line);
    // Also writes every line, as plain lines, to `log` (not owned; null: none).
    void SetLog(FILE* log) { m_log = log; }

    // Bytes moved so far in every file begun since the last Reset.
    uint64_t BytesDone() const { return m_bytesBefore + m_bytesNow; }
    // Ends the job: its bytes (as the DLL reported them) count as done for the plan.
    void EndJob(uint64_t bytesReported);

private:
    std::string Line() const;
    std::string WaitLine() const;
    std::string PlanLeft() const;
    void Draw();
    void Show(const std::string& line);
    void Log(const std::string& line);
    // The log's progress line at every tenth of a file, and at its end.
    void LogProgress(bool fileEnds);

    ProgressForm m_form;
    bool m_open = false;        // a file's (or wait's) line is on the screen and not ended
    bool m_waiting = false;
    std::string m_job;
    std::string m_label;
    uint32_t m_bytes = 0;
    int m_percent = -1;
    int m_lastPrinted = -1;     // percentage of the last plain line; seconds of the last wait line
    double m_lastDraw = 0;      // seconds, for in-place redraws
    size_t m_drawnWidth = 0;    // characters of the line now on the screen
    uint64_t m_bytesBefore = 0; // bytes of this job's files already ended
    uint64_t m_bytesNow = 0;    // bytes of the current file
    uint64_t m_planTotal = 0;
    uint64_t m_planDone = 0;    // bytes of the plan's jobs already ended
    Stopwatch m_clock;
    Stopwatch m_planClock;
    FILE* m_log = nullptr;      // not owned
    int m_loggedPercent = -1;   // of the current file's last line in the log
};

// "12.5 KiB", "3.25 MiB".
std::string FormatBytes(uint64_t bytes);
// Throughput in MiB/s with one decimal, "-" when no time has passed.
std::string FormatRate(uint64_t bytes, double seconds);
// "m:ss" for the time that `left` bytes take at the rate of `done` bytes in `seconds`;
// "--:--" before anything moved.
std::string TimeLeft(uint64_t left, uint64_t done, double seconds);
