// DiskJobRunner: the removable-disk job's images as its plan gives them. The disk is
// opened once to check that the layout fits it, then again for each image, whose blocks
// are written through WriteImageFile, each read back and compared; a partial last sector
// keeps the disk's own bytes behind the file's end. Each image returns its result as a
// value, which the job's report records.
#pragma once
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/disk.h"
#include "core/disk_plan.h"
#include "core/file_lengths.h"
#include "core/file_reader.h"
#include "core/job_control.h"
#include "core/job_report.h"
#include "core/notifier.h"
#include "core/step_result.h"

namespace core {

// What the runner works with; none of it is owned.
struct DiskJobParts {
    Disk& disk;
    Clock& clock;
    FileReader& reader;          // the image being written
    const FileLengths& lengths;  // the images' lengths for the size check
    Notifier& notifier;
    JobReport& report;
};

class DiskJobRunner {
public:
    // How often, and how far apart, the job tries to open the disk before it tells it
    // missing.
    static constexpr int OPEN_ATTEMPTS = 20;
    static constexpr uint32_t OPEN_RETRY_MS = 1000;

    // `diskName` is the host's text for the disk library, handed on unchanged. The runner
    // keeps references to all it is given: each must outlive it.
    DiskJobRunner(const DiskJobParts& parts, const JobControl& control, const std::string& diskName);
    DiskJobRunner(const DiskJobRunner&) = delete;
    DiskJobRunner& operator=(const DiskJobRunner&) = delete;

    // The size check, then the plan's images in order, and the job's end through the
    // notifier. Nothing of the job is touched after that end.
    void Run(const DiskPlan& plan);

    // Opens the disk and checks that the plan fits it; true when it does, else false
    // after telling why (nothing when cancelled). The disk is closed again.
    bool OpenAndCheckSize(const DiskPlan& plan);
    // One image from its byte position on (from the sector holding it), every block read
    // back and compared; its failure recorded in the job's report unless cancelled.
    StepResult WriteImageFile(const PlanStep& image);

private:
    enum class DiskOpen { Opened, Cancelled, Failed };
    class BlockRule;

    DiskOpen OpenDisk();
    StepResult WriteImage(const PlanStep& image);
    bool OpenDiskFor(const PlanStep& image, uint32_t total, StepResult& result);
    bool WriteBlocks(const PlanStep& image, uint32_t total, StepResult& result);
    // Tells `text` (null: nothing) unless a cancel ends the image, and keeps the failing
    // call's code in the image's result: the image failed.
    void ImageFailed(const char* text, uint32_t error, StepResult& result);
    void RecordImage(const PlanStep& image, const StepResult& result);

    Disk& m_disk;
    Clock& m_clock;
    FileReader& m_reader;
    const FileLengths& m_lengths;
    Notifier& m_notifier;
    JobReport& m_report;
    const JobControl& m_control;
    const std::string& m_diskName;
    uint32_t m_openError = 0;     // the system's code after the last opening that failed
    bool m_imageFailed = false;   // the running image found a failure of its own
};

}  // namespace core
