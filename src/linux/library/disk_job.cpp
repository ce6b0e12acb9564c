#include "linux/library/disk_job.h"

#include <cerrno>

#include <sys/stat.h>

#include "core/call_refusals.h"
#include "core/disk_runner.h"
#include "core/disk_texts.h"
#include "linux/library/callback_notifier.h"
#include "linux/library/job_call.h"
#include "linux/library/job_texts.h"
#include "linux/posix_files.h"

namespace linuxside {

namespace {

std::string Text(const char* text) { return text ? text : ""; }

// A refusal of the judgement that waiting cannot change: anything but a node not there
// (yet), which the job looks for as the DLL's job looks for its disk.
bool RefusedForGood(const DiskVerdict& verdict) { return verdict.refused && verdict.error != ENOENT; }

}  // namespace

int FileLength32(const char* path)
{
    struct stat status;
    if (!path || ::stat(path, &status) != 0 || S_ISDIR(status.st_mode))
        return -1;
    return static_cast<int>(static_cast<uint32_t>(status.st_size));
}

int DiskJob::Call(const DiskCall& call, StatusCallback status, unsigned hostOptions, bool wait,
                  std::atomic<uint32_t>& serials)
{
    if (!AdmitJobCall(m_worker, call.flags, wait, status))
        return 1;
    const char* refusal = core::DiskCallRefusal(call.diskName != nullptr);
    // Judged before any job state changes; judged again at every opening of the disk.
    const DiskVerdict verdict = refusal ? DiskVerdict{} : JudgeDisk(call.diskName, m_world.view);
    if (refusal || RefusedForGood(verdict)) {
        m_worker.EndCall();
        status.Tell(refusal ? refusal : verdict.text.c_str(), TOLVA_STATUS_FAILED);
        return 1;
    }
    m_worker.TakeSerial(serials);
    m_report.Begin(core::JOB_DISK, m_worker.Serial());
    m_diskName = call.diskName;
    core::DiskJobSetup setup;
    setup.image1 = Text(call.image1Path);
    setup.image2 = Text(call.image2Path);
    setup.image3 = Text(call.image3Path);
    setup.image2Offset = static_cast<uint32_t>(call.image2Offset);
    setup.image2Length = static_cast<uint32_t>(call.image2Length);
    setup.image3Length = call.image3Path ? FileLength32(call.image3Path) : -1;
    m_plan = core::PlanDiskJob(setup);
    const bool started = m_worker.Start([this, status, hostOptions] { Run(status, hostOptions); });
    if (!started) {
        m_report.Fail(core::NO_STEP, nullptr, EAGAIN);
        m_report.End(1, false, NO_WORKER);
        m_world.reports.Publish(m_report);
        status.Tell(NO_WORKER, TOLVA_STATUS_FAILED);
    }
    if (wait && started)
        m_worker.AwaitWorker();
    const int result = wait ? (started && m_report.result() == 0 ? 0 : 1) : (started ? 0 : 1);
    m_worker.EndCall();
    return result;
}

void DiskJob::Run(StatusCallback status, unsigned hostOptions)
{
    CallbackNotifier::Hooks hooks;
    // The judgement's own line comes before the failure it explains.
    hooks.beforeFailure = [this, status](const char* failure) {
        const DiskVerdict verdict = m_disk.LastVerdict();
        if (Text(failure) == core::DISK_OPEN_FAIL && verdict.refused && !verdict.text.empty())
            status.Tell(verdict.text.c_str(), TOLVA_STATUS_NOTICE);
    };
    hooks.beforeLast = [this](const core::JobEnd& end) {
        m_report.End(end.succeeded ? 0 : 1, end.cancelled, end.text);
        m_world.reports.Publish(m_report);
        m_worker.LastStatusTold();
    };
    CallbackNotifier notifier(status, hostOptions, hooks);
    PosixFileReader reader;
    PosixFileLengths lengths;
    const core::DiskJobParts parts{m_disk, m_world.clock, reader, lengths, notifier, m_report};
    const core::JobControl control{m_worker.cancel, false, (hostOptions & HOST_OPTION_SHARED_READS) != 0};
    core::DiskJobRunner runner(parts, control, m_diskName);
    runner.Run(m_plan);
}

}  // namespace linuxside
