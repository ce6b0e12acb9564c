#include "progress_view.h"

#include <cstdio>

namespace {

constexpr double kRedrawSeconds = 0.1;
constexpr double kMiB = 1024.0 * 1024.0;

void Print(const std::string& text)
{
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

std::string Printf(const char* format, double a)
{
    char text[64];
    snprintf(text, sizeof text, format, a);
    return text;
}

std::string TimeLeft(uint64_t left, uint64_t done, double seconds)
{
    if (done == 0 || seconds <= 0)
        return "--:--";
    const unsigned secs = static_cast<unsigned>(static_cast<double>(left) * seconds / static_cast<double>(done) + 0.5);
    char text[32];
    snprintf(text, sizeof text, "%u:%02u", secs / 60, secs % 60);
    return text;
}

}  // namespace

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

void ProgressView::BeginFile(const std::string& label, uint32_t bytes)
{
    EndFile();
    m_label = label;
    m_bytes = bytes;
    m_percent = 0;
    m_lastPrinted = -1;
    m_bytesNow = 0;
    m_open = true;
    m_clock.Restart();
    Draw();
}

void ProgressView::Update(int percent)
{
    if (!m_open)
        return;
    const bool changed = percent != m_percent;
    m_percent = percent;
    m_bytesNow = static_cast<uint64_t>(m_bytes) * static_cast<uint64_t>(percent) / 100;
    if (m_inPlace ? changed || m_clock.Seconds() - m_lastDraw >= kRedrawSeconds : percent / 10 != m_lastPrinted / 10)
        Draw();
}

void ProgressView::EndFile()
{
    if (!m_open)
        return;
    if (m_inPlace)
        Print("\n");
    else if (m_percent != m_lastPrinted)
        Draw();
    m_open = false;
    m_drawnWidth = 0;
    m_bytesBefore += m_bytesNow;
    m_bytesNow = 0;
}

void ProgressView::Message(const std::string& line)
{
    EndFile();
    Print(line + "\n");
}

void ProgressView::Reset()
{
    EndFile();
    m_bytesBefore = 0;
}

std::string ProgressView::Line() const
{
    char percent[8];
    snprintf(percent, sizeof percent, "%3d%%", m_percent);
    const double seconds = m_clock.Seconds();
    return "  " + m_label + "  " + percent + "  " + FormatBytes(m_bytesNow) + " of " + FormatBytes(m_bytes) + "  " +
           FormatRate(m_bytesNow, seconds) + "  " + TimeLeft(m_bytes - m_bytesNow, m_bytesNow, seconds) + " left";
}

void ProgressView::Draw()
{
    std::string line = Line();
    if (m_inPlace) {
        const size_t width = line.size();
        if (width < m_drawnWidth)
            line.append(m_drawnWidth - width, ' ');
        m_drawnWidth = width;
        m_lastDraw = m_clock.Seconds();
        Print("\r" + line);
    } else {
        m_lastPrinted = m_percent;
        Print(line + "\n");
    }
}
