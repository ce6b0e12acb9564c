/*
 * Boils a worker's stream of lines down to a few progress lines and one reason, and keeps the
 * tally that decides how the whole line ends. Take has to see the lines in the order the worker
 * wrote them, because it remembers the first failure, the last text and the progress line drawn
 * last; Why then picks from what Take kept. Nothing resets that memory, so each device needs a
 * fresh SocketWorkerLines. LineCounts lives longer: Ended adds each worker's exit code, and
 * Summary and ExitCode read the sums.
 */
#include "line_socket.h"

#include "plan_run.h"

std::string SocketWorkerLines::Take(const std::string& line, double seconds)
{
    const WorkerEvent e = ParseWorkerLine(line);
    // The first reason stays: m_why is written only while it is empty. If a write fails and a
    // later job then ends as "skipped", the write's text is kept, and the device's own closing
    // word counts only when no job gave a reason.
    if (e.kind == WorkerEvent::Kind::JobEnd && m_why.empty() && e.outcome != "succeeded")
        m_why = e.job + " " + e.outcome + ": " + e.text;
    else if (e.kind == WorkerEvent::Kind::DeviceEnd && m_why.empty())
        m_why = e.text;
    else if (e.kind == WorkerEvent::Kind::Text && !line.empty())
        m_lastText = line;
    if (e.kind != WorkerEvent::Kind::Progress && e.kind != WorkerEvent::Kind::Wait)
        return "";
    // Integer division puts 30 to 39 percent in tenth 3, and 100 percent in a tenth of its own,
    // 10. A wait has no percent and takes -1, which no progress from 0 percent up can give.
    const int tenth = e.kind == WorkerEvent::Kind::Progress ? e.percent / 10 : -1;
    // The job is part of the key, so the same file in a write and then in a verify counts as two
    // files, and the second starts its lines anew.
    const std::string file = e.kind == WorkerEvent::Kind::Progress ? e.job + e.file : "wait";
    // The rate sees each progress and wait event, also those that draw no line below; noting it
    // after the return would leave it only one sample per tenth.
    m_rate.Note(e, seconds);
    // A search that finds the device at once is not worth a line.
    const bool quickWait = e.kind == WorkerEvent::Kind::Wait && e.seconds == 0;
    // Progress of 30, 35 and 41 percent in one file draws lines at 30 and 41. Waits share one key,
    // so a row of them draws a single line: 0 seconds is passed over without being remembered, 1
    // second is drawn, 2 seconds is not.
    if (quickWait || (tenth == m_drawnTenth && file == m_drawnFile))
        return "";
    m_drawnTenth = tenth;
    m_drawnFile = file;
    return DescribeProgress(e, m_rate, seconds);
}

std::string SocketWorkerLines::Why(int exitCode) const
{
    if (!m_why.empty())
        return m_why;
    // The exit code is named only when the worker left neither a reason nor a line of plain text.
    return m_lastText.empty() ? "the worker ended with exit " + std::to_string(exitCode) : m_lastText;
}

bool LineCounts::Ended(int exitCode)
{
    const bool passed = exitCode == kExitSuccess;
    // Once set, the flag stays, whatever later workers return. A cancelled device is also counted
    // as a failure, so passes and failures together are the devices that ended.
    cancelledMidJob = cancelledMidJob || exitCode == kExitCancelled;
    (passed ? passes : failures) += 1;
    return passed;
}

std::string LineCounts::Summary() const
{
    // Counts devices that ended, not those started. Only 1 takes the singular: "0 devices", "1
    // device".
    const unsigned done = passes + failures;
    return "line ended: " + std::to_string(done) + (done == 1 ? " device, " : " devices, ") + "passed " +
           std::to_string(passes) + ", failed " + std::to_string(failures);
}

int LineCounts::ExitCode(uint32_t loopCount, bool recordFailed) const
{
    const unsigned done = passes + failures;
    // Tested before the failures, so a cancel or a shortfall outranks them: with a loopCount of 5
    // and 3 devices done, one of them failed, the result is kExitCancelled, not kExitJobFailed.
    if (cancelledMidJob || done == 0 || (loopCount && done < loopCount))
        return kExitCancelled;
    // A record that failed turns a line of passes alone into kExitJobFailed.
    return failures == 0 && !recordFailed ? kExitSuccess : kExitJobFailed;
}
