#include "status_reader.h"

#include "TolvaWriter.h"

void StatusReader::OnStatus(const std::string& text, LPARAM code)
{
    if (code == STATUS_SUCCEEDED) {
        m_succeeded = true;
        m_view.Message("  " + text);
    } else if (code == STATUS_FAILED) {
        m_failed = true;
        m_view.Message("  failed: " + text);
    } else if (code < 0 || code > 100) {
        m_view.Message("  unexpected status " + std::to_string(code) + ": " + text);
    } else if (code == 0 && m_lastProgress != 0) {
        // A step the plan does not know (it cannot happen with the plans made here)
        // still gets a line, named by the text that came with it.
        const bool known = m_nextFile < m_plan.files.size();
        const PlannedFile file = known ? m_plan.files[m_nextFile] : PlannedFile{text, 0};
        ++m_nextFile;
        m_lastProgress = code;
        m_view.BeginFile(file.label, file.bytes);
    } else {
        m_lastProgress = code;
        m_view.Update(static_cast<int>(code));
    }
}
