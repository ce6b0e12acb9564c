// JobReport: what one job did, gathered by the job as it runs: its outcome, its first
// failure (the step, the file, the failing call's error code, a failing command's SCSI
// status and sense data, where a comparison first differed) and the bytes of each step.
// A value; each side hands it over in its own form as the job ends.
#pragma once
#include <cstdint>
#include <string>

#include "core/device_failure.h"

namespace core {

constexpr int JOB_DEVICE = 1;
constexpr int JOB_DISK = 2;
constexpr int REPORT_FILES = 4;  // steps of a device job, images of a disk job
constexpr int NO_STEP = -1;
constexpr uint32_t NO_OFFSET = 0xFFFFFFFF;

class JobReport {
public:
    // A fresh report for the job `serial` of `kind` (JOB_DEVICE or JOB_DISK).
    void Begin(int kind, uint32_t serial);
    // The job's first failure: its step (or NO_STEP), that step's file (null: none) and
    // the system's error code of the failing call (0: no call failed). Later failures of
    // the same job are consequences and do not replace it: false for them.
    bool Fail(int step, const char* file, uint32_t errorCode);
    // The device command that failed the job: how it failed, the bytes it had to move and
    // moved, its SCSI status and sense data.
    void FailedCommand(const DeviceFailure& failure);
    // Where a comparison found the first differing byte, within the failing file.
    void Difference(uint32_t offset) { m_firstDifference = offset; }
    // The bytes of step or image `step` done so far, out of `total`.
    void Progress(int step, uint32_t done, uint32_t total);
    // Ends the report with the job's result (0 success), whether a cancel ended it and
    // its final text.
    void End(int result, bool cancelled, const char* finalText);

    int jobKind() const { return m_jobKind; }
    uint32_t jobSerial() const { return m_jobSerial; }
    int result() const { return m_result; }
    bool cancelled() const { return m_cancelled; }
    int failedStep() const { return m_failedStep; }
    const std::string& failedFile() const { return m_failedFile; }
    uint32_t errorCode() const { return m_errorCode; }
    uint8_t failedCommand() const { return m_failedCommand; }
    DeviceFault failureKind() const { return m_failureKind; }
    uint32_t bytesExpected() const { return m_bytesExpected; }
    uint32_t bytesMoved() const { return m_bytesMoved; }
    uint8_t scsiStatus() const { return m_scsiStatus; }
    uint8_t senseKey() const { return m_senseKey; }
    uint8_t asc() const { return m_asc; }
    uint8_t ascq() const { return m_ascq; }
    uint32_t bytesDone(int step) const { return m_bytesDone[step]; }
    uint32_t bytesTotal(int step) const { return m_bytesTotal[step]; }
    uint32_t firstDifference() const { return m_firstDifference; }
    const std::string& finalText() const { return m_finalText; }

private:
    int m_jobKind = JOB_DEVICE;
    uint32_t m_jobSerial = 0;
    int m_result = 1;
    bool m_cancelled = false;
    bool m_failed = false;  // Fail has recorded the job's first failure
    int m_failedStep = NO_STEP;
    std::string m_failedFile;
    uint32_t m_errorCode = 0;
    uint8_t m_failedCommand = 0;
    DeviceFault m_failureKind = DeviceFault::None;
    uint32_t m_bytesExpected = 0;
    uint32_t m_bytesMoved = 0;
    uint8_t m_scsiStatus = 0;
    uint8_t m_senseKey = 0;
    uint8_t m_asc = 0;
    uint8_t m_ascq = 0;
    uint32_t m_bytesDone[REPORT_FILES] = {};
    uint32_t m_bytesTotal[REPORT_FILES] = {};
    uint32_t m_firstDifference = NO_OFFSET;
    std::string m_finalText;
};

// Records a failed device step: its file, the code of its failing call (`fileError` from
// the file, else a failed request's) and the failing device command, how it failed, and
// its SCSI status and sense data.
// The file's own failure comes first; otherwise the device command's, if one failed.
void ReportStepFailure(JobReport& report, int step, const char* file, uint32_t fileError,
                       const DeviceFailure& device);

}  // namespace core
