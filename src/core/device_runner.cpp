// The device job's worker: the plan's steps in order, then the job's end.
#include "core/device_runner.h"

#include "core/device_layout.h"
#include "core/device_texts.h"

namespace core {

namespace {

JobEnd SuccessEnd(const DeviceJobTexts* texts, bool modal)
{
    JobEnd end;
    end.succeeded = true;
    end.text = texts->success;
    // A verification without a dialog says enough in its text; uploads show their box
    // even then.
    if (modal || texts->operation != OPERATION_VERIFY)
        end.notice = texts->successBox;
    return end;
}

JobEnd FailureEnd(const DeviceJobTexts* texts, bool cancelled, bool early)
{
    JobEnd end;
    end.cancelled = cancelled;
    end.text = !texts ? nullptr : cancelled ? texts->cancel : texts->failure;
    end.early = early;
    return end;
}

}  // namespace

DeviceJobRunner::DeviceJobRunner(const DeviceJobParts& parts, const JobControl& control,
                                 const DeviceJobSetup& setup, int& driveIndex)
    : m_commands(parts.commands),
      m_clock(parts.clock),
      m_reader(parts.reader),
      m_writer(parts.writer),
      m_notifier(parts.notifier),
      m_report(parts.report),
      m_control(control),
      m_setup(setup),
      m_driveIndex(driveIndex),
      m_sysImage1Sectors(setup.sysImage1Sectors)
{
}

void DeviceJobRunner::Run(const DevicePlan& plan)
{
    bool succeeded = false;
    if (plan.refusal) {
        m_notifier.Failure(plan.refusal);
    } else if (!RunLoadingSteps(plan)) {
        m_notifier.End(FailureEnd(plan.texts, m_control.Cancelled(), true));
        return;
    } else {
        succeeded = RunImageSteps(plan);
    }
    m_notifier.End(succeeded ? SuccessEnd(plan.texts, m_control.modal)
                             : FailureEnd(plan.texts, m_control.Cancelled(), false));
}

bool DeviceJobRunner::RunLoadingSteps(const DevicePlan& plan)
{
    for (const PlanStep& step : plan.steps) {
        if (step.step >= STEP_SYSIMAGE1)
            break;
        if (!TransferFile(step, step.address).ok)
            return false;
    }
    return true;
}

bool DeviceJobRunner::RunImageSteps(const DevicePlan& plan)
{
    for (const PlanStep& step : plan.steps) {
        if (step.step < STEP_SYSIMAGE1)
            continue;
        // A cancel that arrives before the second image keeps it off the device: the job
        // did not do all it was asked.
        bool ok = false;
        if (step.step == STEP_SYSIMAGE1)
            ok = TransferFile(step, step.address).ok;
        else
            ok = !m_control.Cancelled() && TransferSecondImage(step).ok;
        if (!ok)
            return false;
    }
    return true;
}

StepResult DeviceJobRunner::TransferSecondImage(const PlanStep& step)
{
    uint32_t sector = 0;
    // Worked out only now: in mode 18 the first image's partition table may have moved it.
    if (!SectorBehind(m_setup.sysDiskBase, m_sysImage1Sectors, &sector)) {
        m_report.Fail(STEP_SYSIMAGE2, step.file.c_str(), 0);
        m_notifier.Failure(LAYOUT_BEYOND_32_BITS);
        return {};
    }
    return TransferFile(step, sector);
}

}  // namespace core
