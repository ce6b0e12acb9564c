// The removable-disk job: the size check, the images in order, and the job's end.
#include "core/disk_runner.h"

#include "core/disk_texts.h"

namespace core {

DiskJobRunner::DiskJobRunner(const DiskJobParts& parts, const JobControl& control, const std::string& diskName)
    : m_disk(parts.disk),
      m_clock(parts.clock),
      m_reader(parts.reader),
      m_lengths(parts.lengths),
      m_notifier(parts.notifier),
      m_report(parts.report),
      m_control(control),
      m_diskName(diskName)
{
}

void DiskJobRunner::Run(const DiskPlan& plan)
{
    bool ok = OpenAndCheckSize(plan);
    // A cancel keeps the images after the first off the disk.
    for (const PlanStep& image : plan.steps) {
        if (!ok || (image.step != 0 && m_control.Cancelled()))
            break;
        ok = WriteImageFile(image).ok;
    }
    JobEnd end;
    end.cancelled = m_control.Cancelled();
    end.succeeded = ok && !end.cancelled;
    end.text = end.succeeded ? DISK_SUCCESS : end.cancelled ? DISK_CANCEL : DISK_FAIL;
    m_notifier.End(end);
}

bool DiskJobRunner::OpenAndCheckSize(const DiskPlan& plan)
{
    const DiskOpen open = OpenDisk();
    if (open == DiskOpen::Failed) {
        m_report.Fail(NO_STEP, nullptr, m_openError);
        m_notifier.Failure(DISK_OPEN_FAIL);
    }
    if (open != DiskOpen::Opened)
        return false;
    const std::string refusal = DiskSizeRefusal(plan, m_lengths, m_disk.Size());
    if (!refusal.empty())
        m_notifier.Failure(refusal.c_str());
    m_disk.Close();
    return refusal.empty();
}

DiskJobRunner::DiskOpen DiskJobRunner::OpenDisk()
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        const DiskOpening opening = m_disk.Open(m_diskName);
        if (opening.opened)
            return DiskOpen::Opened;
        m_openError = opening.error;
        if (m_control.Cancelled())
            return DiskOpen::Cancelled;
        m_clock.Wait(OPEN_RETRY_MS);
    }
    return m_control.Cancelled() ? DiskOpen::Cancelled : DiskOpen::Failed;
}

void DiskJobRunner::ImageFailed(const char* text, uint32_t error, StepResult& result)
{
    if (m_control.Cancelled())
        return;
    m_imageFailed = true;
    result.error = error;
    if (text)
        m_notifier.Failure(text);
}

void DiskJobRunner::RecordImage(const PlanStep& image, const StepResult& result)
{
    if (result.ok || result.cancelled)
        return;
    m_report.Fail(image.step, image.file.c_str(), result.error);
    if (result.firstDifference != NO_OFFSET)
        m_report.Difference(result.firstDifference);
}

}  // namespace core
