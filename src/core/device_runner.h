// DeviceJobRunner: the device job's steps as its plan gives them, each through
// TransferFile, and the job's end. A step opens its file, finds the device when it loads
// one, prepares the device's area (selection, check, erase and its settling), moves the
// file in blocks by its direction's rule, says what it waits for and how far it got, and
// closes the step on the device; it returns its result as a value, which the job's report
// records. Which failures are told and which end a step quietly are the job's rules here.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "core/device_plan.h"
#include "core/file_reader.h"
#include "core/file_writer.h"
#include "core/job_control.h"
#include "core/job_report.h"
#include "core/notifier.h"
#include "core/step_result.h"
#include "core/transfer_buffers.h"
#include "core/vendor_commands.h"

namespace core {

// What the runner works with; none of it is owned.
struct DeviceJobParts {
    VendorCommands& commands;
    Clock& clock;
    FileReader& reader;  // the step's image, or the file a read-back takes its length from
    FileWriter& writer;  // the file a read-back fills
    Notifier& notifier;
    JobReport& report;
};

class DeviceJobRunner {
public:
    // How often, and how far apart, the loading steps look for the device before they
    // tell it missing; and how long the flash settles after an erase.
    static constexpr int OPEN_ATTEMPTS = 20;
    static constexpr uint32_t OPEN_RETRY_MS = 1000;
    static constexpr uint32_t ERASE_SETTLE_MS = 1000;

    // `driveIndex` is the job object's: the drive of the device the last opening found,
    // below 0 for none. It outlives the job: a later job of modes 2 and 3 uses the device
    // an earlier job of modes 1 and 18 opened. The runner keeps references to all it is
    // given: each must outlive it.
    DeviceJobRunner(const DeviceJobParts& parts, const JobControl& control, const DeviceJobSetup& setup,
                    int& driveIndex);
    DeviceJobRunner(const DeviceJobRunner&) = delete;
    DeviceJobRunner& operator=(const DeviceJobRunner&) = delete;

    // Runs the plan's steps in order, or tells its refusal, and ends the job through the
    // notifier. Nothing of the job is touched after that end.
    void Run(const DevicePlan& plan);

    // One step at `address` (the plan's, or for the second image where the first one
    // turned out to end), its failure recorded in the job's report unless cancelled.
    StepResult TransferFile(const PlanStep& step, uint32_t address);

    // The sectors the first image takes: the setup's, or in mode 18 the end of the first
    // partition that image 1 turned out to hold.
    int sysImage1Sectors() const { return m_sysImage1Sectors; }

private:
    class BlockRule;

    bool RunLoadingSteps(const DevicePlan& plan);
    bool RunImageSteps(const DevicePlan& plan);
    StepResult TransferSecondImage(const PlanStep& step);

    // The pieces of a step, in the order it runs them.
    StepResult Transfer(const PlanStep& step, uint32_t address);
    StepResult VerifyWithoutFile(const PlanStep& step);
    uint32_t StepLength(const PlanStep& step) const;
    const char* StepRefusal(const PlanStep& step, uint32_t address, uint32_t total) const;
    void OpenOutput(const PlanStep& step);
    bool OpenAndPrepare(const PlanStep& step, uint32_t total, StepResult& result);
    bool OpenDevice(int step);
    bool ReportMissingDevice();
    bool SelectStepArea(const PlanStep& step, StepResult& result);
    bool PrepareAreaWhateverTheResult(const PlanStep& step, StepResult& result);
    void SettleAfterErase();
    bool MoveBlocks(const PlanStep& step, uint32_t address, uint32_t total, TransferBuffers& buffers,
                    StepResult& result);
    bool CloseStep(const PlanStep& step, bool moved, uint32_t address, StepResult& result);
    void ReportBlockFailure(const DeviceJobTexts& texts);
    // The system's code of the step's host-side file: the output's once it was created.
    uint32_t FileError() const;

    VendorCommands& m_commands;
    Clock& m_clock;
    FileReader& m_reader;
    FileWriter& m_writer;
    Notifier& m_notifier;
    JobReport& m_report;
    const JobControl& m_control;
    const DeviceJobSetup& m_setup;
    int& m_driveIndex;             // the job object's, not owned
    int m_sysImage1Sectors;        // the setup's, moved by mode 18's partition end
    bool m_outputCreated = false;  // the running step has created its output file
};

}  // namespace core
