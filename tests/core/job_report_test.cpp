// The job report: the first failure is kept, and a failed device step is recorded from
// the file's own failure first, else from the device command's.
#include "core/job_report.h"

#include <gtest/gtest.h>

namespace {

core::DeviceFailure Failure(core::DeviceFault fault, uint32_t error = 0, uint8_t status = 0, bool sense = false)
{
    core::DeviceFailure failure;
    failure.fault = fault;
    failure.command = 0x72;
    failure.error = error;
    failure.scsiStatus = status;
    failure.hasSense = sense;
    failure.senseKey = 3;
    failure.asc = 0x0C;
    failure.ascq = 2;
    return failure;
}

}  // namespace

TEST(JobReport, AStepsFailureFromTheFileOrTheDevice)
{
    using core::DeviceFault;
    core::DeviceFailure shortBlock = Failure(DeviceFault::Short);
    shortBlock.expected = 2048;
    shortBlock.moved = 1500;
    core::DeviceFailure timedOut = Failure(DeviceFault::Request, core::REQUEST_TIMED_OUT, 2, true);
    const struct {
        const char* name;
        uint32_t fileError;
        core::DeviceFailure device;
        uint32_t errorCode;
        DeviceFault kind;  // and with it the command 0x72, unless None
        uint32_t expected, moved;
        uint8_t scsiStatus, senseKey, asc, ascq;
    } cases[] = {
        {"no call failed", 0, Failure(DeviceFault::None), 0, DeviceFault::None, 0, 0, 0, 0, 0, 0},
        {"the file's error comes first", 5, Failure(DeviceFault::Request, 1117), 5, DeviceFault::None, 0, 0, 0, 0,
         0, 0},
        {"a failed request's code", 0, Failure(DeviceFault::Request, 1117), 1117, DeviceFault::Request, 0, 0, 0, 0,
         0, 0},
        {"a time-out with what the device said in the end", 0, timedOut, 121, DeviceFault::Request, 0, 0, 2, 3,
         0x0C, 2},
        {"a status with its sense data", 0, Failure(DeviceFault::Status, 0, 2, true), 0, DeviceFault::Status, 0, 0,
         2, 3, 0x0C, 2},
        {"a status without sense data", 0, Failure(DeviceFault::Status, 0, 8, false), 0, DeviceFault::Status, 0, 0,
         8, 0, 0, 0},
        {"a file error hides the status", 38, Failure(DeviceFault::Status, 0, 2, true), 38, DeviceFault::None, 0, 0,
         0, 0, 0, 0},
        {"a short block with its counts", 0, shortBlock, 0, DeviceFault::Short, 2048, 1500, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::JobReport report;
        report.Begin(core::JOB_DEVICE, 7);
        core::ReportStepFailure(report, 2, "sys1.img", c.fileError, c.device);
        EXPECT_EQ(report.failedStep(), 2);
        EXPECT_EQ(report.failedFile(), "sys1.img");
        EXPECT_EQ(report.errorCode(), c.errorCode);
        EXPECT_EQ(report.failureKind(), c.kind);
        EXPECT_EQ(report.failedCommand(), c.kind == DeviceFault::None ? 0 : 0x72);
        EXPECT_EQ(report.bytesExpected(), c.expected);
        EXPECT_EQ(report.bytesMoved(), c.moved);
        EXPECT_EQ(report.scsiStatus(), c.scsiStatus);
        EXPECT_EQ(report.senseKey(), c.senseKey);
        EXPECT_EQ(report.asc(), c.asc);
        EXPECT_EQ(report.ascq(), c.ascq);
        // A later failure is a consequence: it replaces nothing.
        core::ReportStepFailure(report, 3, "sys2.img", 0, Failure(DeviceFault::Status, 0, 4, true));
        EXPECT_EQ(report.failedStep(), 2);
        EXPECT_EQ(report.scsiStatus(), c.scsiStatus);
    }
}

TEST(JobReport, BeginEndAndProgress)
{
    core::JobReport report;
    report.Begin(core::JOB_DISK, 3);
    report.Fail(core::NO_STEP, nullptr, 21);
    report.Difference(100);
    report.Progress(1, 4096, 9000);
    report.Progress(core::REPORT_FILES, 1, 1);  // no such step: nothing is written
    report.Progress(-1, 1, 1);
    report.End(1, true, "Write cancel.");
    EXPECT_EQ(report.jobKind(), core::JOB_DISK);
    EXPECT_EQ(report.jobSerial(), 3u);
    EXPECT_EQ(report.failedFile(), "");
    EXPECT_EQ(report.errorCode(), 21u);
    EXPECT_EQ(report.firstDifference(), 100u);
    EXPECT_EQ(report.bytesDone(1), 4096u);
    EXPECT_EQ(report.bytesTotal(1), 9000u);
    EXPECT_EQ(report.bytesDone(0), 0u);
    EXPECT_EQ(report.result(), 1);
    EXPECT_TRUE(report.cancelled());
    EXPECT_EQ(report.finalText(), "Write cancel.");

    report.Begin(core::JOB_DEVICE, 4);
    EXPECT_EQ(report.result(), 1) << "a fresh report is not finished";
    EXPECT_EQ(report.failedStep(), core::NO_STEP);
    EXPECT_EQ(report.firstDifference(), core::NO_OFFSET);
    EXPECT_EQ(report.bytesDone(1), 0u);
    EXPECT_FALSE(report.cancelled());
    EXPECT_TRUE(report.Fail(0, "ubp.bin", 0)) << "the earlier job's failure is gone";
}
