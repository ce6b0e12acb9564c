#include "status_reader.h"

#include "writer_api.h"

namespace {

bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

}  // namespace

std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool IsCancelText(const std::string& text)
{
    return text == "Write cancel." || text == "Upload cancel." || text == "Verify cancel.";
}

void StatusReader::OnStatus(const std::string& text, intptr_t code)
{
    if (code == kStatusSucceeded) {
        m_succeeded = true;
        m_view.Message("  " + text);
    } else if (code == kStatusFailed) {
        if (!m_failed)
            m_firstFailure = text;
        m_failed = true;
        m_view.Message((IsCancelText(text) ? "  cancelled: " : "  failed: ") + text);
    } else if (code == kStatusNotice) {
        // What a box would have said while the job goes on: neither a failure nor the end.
        m_view.Message("  notice: " + OneLine(text));
    } else if (code < 0 || code > 100) {
        m_view.Message("  unexpected status " + std::to_string(code) + ": " + text);
    } else {
        Progress(text, static_cast<int>(code));
    }
}

void StatusReader::Progress(const std::string& text, int percent)
{
    // Codes 0, 50, 100, 0 open two files: the first 0 follows the initial -1, the last follows
    // 100. A repeated 0 opens none.
    const bool nextFile = percent == 0 && m_lastProgress != 0;
    m_lastProgress = percent;
    if (nextFile) {
        ++m_nextFile;
        m_waiting = false;
    }
    if (percent == 0 && StartsWith(text, "Wait USB device")) {
        m_waiting = true;
        m_view.BeginWait("waiting for the Tolva device " + m_waitLabel +
                         " (is it plugged in and shown as a drive?)");
        return;
    }
    // The first code after a wait opens the file's line again without moving m_nextFile, which
    // already counts this file: at 1 it picks files[0].
    if (nextFile || m_waiting) {
        m_waiting = false;
        // A step the plan does not know (it cannot happen with the plans made here)
        // still gets a line, named by the text that came with it.
        const bool known = m_nextFile - 1 < m_plan.files.size();
        const PlannedFile file = known ? m_plan.files[m_nextFile - 1] : PlannedFile{text, 0, ""};
        m_view.BeginFile(file.label, file.bytes);
    }
    m_view.Update(percent);
}
