#include "progress_view.h"

#include <cstdio>

#include "worker_protocol.h"

namespace {

constexpr double kRedrawSeconds = 0.1;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kWaitLineSeconds = 5;  // a plain waiting line every 5 s

void Print(const std::string& text)
{
    fputs(text.c_str(), stdout);
    // An in-place line has no line feed and a pipe is buffered, so without the flush the text
    // could appear late.
    fflush(stdout);
}

std::string Printf(const char* format, double a)
{
    char text[64];
    snprintf(text, sizeof text, format, a);
    return text;
}

}  // namespace

std::string TimeLeft(uint64_t left, uint64_t done, double seconds)
{
    if (done == 0 || seconds <= 0)
        return "--:--";
    // With 3 MiB left after 1 MiB in 21 s this is 3 * 21 / 1 = 63 s, shown as "1:03".
    const unsigned secs = static_cast<unsigned>(static_cast<double>(left) * seconds / static_cast<double>(done) + 0.5);
    char text[32];
    snprintf(text, sizeof text, "%u:%02u", secs / 60, secs % 60);
    return text;
}

std::string FormatBytes(uint64_t bytes)
{
    if (bytes < 1024 * 1024)
        return Printf("%.1f KiB", static_cast<double>(bytes) / 1024.0);
    return Printf("%.2f MiB", static_cast<double>(bytes) / kMiB);
}

std::string FormatRate(uint64_t bytes, double seconds)
{
    if (seconds <= 0)
        return "- MiB/s";
    return Printf("%.1f MiB/s", static_cast<double>(bytes) / kMiB / seconds);
}

void ProgressView::StartPlan(uint64_t totalBytes)
{
    m_planTotal = totalBytes;
    m_planDone = 0;
    m_planClock.Restart();
}

void ProgressView::BeginFile(const std::string& label, uint32_t bytes)
{
    EndFile();
    m_label = label;
    m_bytes = bytes;
    m_percent = 0;
    m_lastPrinted = -1;
    m_bytesNow = 0;
    m_open = true;
    m_loggedPercent = -1;
    m_clock.Restart();
    Draw();
    LogProgress(false);
}

void ProgressView::Update(int percent)
{
    if (!m_open || m_waiting)
        return;
    const bool changed = percent != m_percent;
    m_percent = percent;
    m_bytesNow = static_cast<uint64_t>(m_bytes) * static_cast<uint64_t>(percent) / 100;
    const bool due = m_form == ProgressForm::Lines ? percent / 10 != m_lastPrinted / 10
                                                   : changed || m_clock.Seconds() - m_lastDraw >= kRedrawSeconds;
    if (due && (m_form != ProgressForm::Worker || changed))
        Draw();
    LogProgress(false);
}

void ProgressView::BeginWait(const std::string& what)
{
    EndFile();
    m_label = what;
    m_waiting = true;
    m_open = true;
    m_lastPrinted = -1;
    m_clock.Restart();
    Draw();
    Log("  " + what);
}

void ProgressView::Tick()
{
    if (m_waiting && static_cast<int>(m_clock.Seconds()) != m_lastPrinted)
        Draw();
}

void ProgressView::EndFile()
{
    if (!m_open)
        return;
    LogProgress(true);
    if (m_form == ProgressForm::InPlace)
        Print("\n");
    else if (m_form == ProgressForm::Lines && !m_waiting && m_percent != m_lastPrinted)
        Draw();
    m_open = false;
    m_waiting = false;
    m_drawnWidth = 0;
    m_bytesBefore += m_bytesNow;
    m_bytesNow = 0;
}

void ProgressView::Message(const std::string& line)
{
    EndFile();
    Print(line + "\n");
    Log(line);
}

void ProgressView::Log(const std::string& line)
{
    if (m_log)
        std::fputs((line + "\n").c_str(), m_log);
}

void ProgressView::LogProgress(bool fileEnds)
{
    if (!m_log || m_waiting || !m_open)
        return;
    const bool due = m_loggedPercent < 0 || m_percent / 10 != m_loggedPercent / 10 ||
                     (fileEnds && m_percent != m_loggedPercent);
    if (!due)
        return;
    m_loggedPercent = m_percent;
    Log(Line());
}

void ProgressView::EndJob(uint64_t bytesReported)
{
    EndFile();
    // The reported count replaces the estimate made from percentages; clearing m_bytesBefore keeps
    // the job from being counted twice.
    m_planDone += bytesReported;
    m_bytesBefore = 0;
}

std::string ProgressView::PlanLeft() const
{
    const uint64_t done = m_planDone + BytesDone();
    const uint64_t left = m_planTotal > done ? m_planTotal - done : 0;
    // At the rate of the file now moving, as soon as it has one: the plan's own clock
    // also counts the device search and the device's restart.
    if (m_bytesNow > 0)
        return TimeLeft(left, m_bytesNow, m_clock.Seconds());
    return TimeLeft(left, done, m_planClock.Seconds());
}

std::string ProgressView::Line() const
{
    char percent[8];
    snprintf(percent, sizeof percent, "%3d%%", m_percent);
    const double seconds = m_clock.Seconds();
    return "  " + m_label + "  " + percent + "  " + FormatBytes(m_bytesNow) + " of " + FormatBytes(m_bytes) + "  " +
           FormatRate(m_bytesNow, seconds) + "  " + TimeLeft(m_bytes - m_bytesNow, m_bytesNow, seconds) +
           " left, plan " + PlanLeft() + " left";
}

std::string ProgressView::WaitLine() const
{
    return "  " + m_label + "  " + std::to_string(static_cast<int>(m_clock.Seconds())) + " s";
}

void ProgressView::Draw()
{
    if (m_form == ProgressForm::Worker) {
        const int seconds = static_cast<int>(m_clock.Seconds());
        m_lastPrinted = m_waiting ? seconds : m_percent;
        Print(m_waiting ? WaitReport(seconds) + "\n"
                        : ProgressReport(m_job, m_label, m_percent, m_planDone + BytesDone(), m_planTotal) + "\n");
        return;
    }
    if (m_waiting && m_form == ProgressForm::Lines) {
        // A search that finds the device at once is not worth a line in a log.
        const int seconds = static_cast<int>(m_clock.Seconds());
        // Prints at 1 s, then at 5, 10 and so on. The count is stored even when nothing is
        // printed, so Tick calls again only when the second changes.
        if (seconds > 0 && (m_lastPrinted <= 0 || seconds / kWaitLineSeconds != m_lastPrinted / kWaitLineSeconds))
            Print(WaitLine() + "\n");
        m_lastPrinted = seconds;
        return;
    }
    if (m_waiting)
        m_lastPrinted = static_cast<int>(m_clock.Seconds());
    else
        m_lastPrinted = m_percent;
    Show(m_waiting ? WaitLine() : Line());
}

void ProgressView::Show(const std::string& text)
{
    std::string line = text;
    if (m_form == ProgressForm::InPlace) {
        const size_t width = line.size();
        // Blanks cover the tail of a longer former line: 70 characters after 74 get 4 blanks. The
        // width kept is the one without them.
        if (width < m_drawnWidth)
            line.append(m_drawnWidth - width, ' ');
        m_drawnWidth = width;
        m_lastDraw = m_clock.Seconds();
        Print("\r" + line);
    } else {
        Print(line + "\n");
    }
}
