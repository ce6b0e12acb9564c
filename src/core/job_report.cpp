#include "core/job_report.h"

#include "core/block_path.h"

namespace core {

void JobReport::Begin(int kind, uint32_t serial)
{
    *this = JobReport();
    m_jobKind = kind;
    m_jobSerial = serial;
}

bool JobReport::Fail(int step, const char* file, uint32_t errorCode)
{
    if (m_failed)
        return false;
    m_failed = true;
    m_failedStep = step;
    m_failedFile = file ? file : "";
    m_errorCode = errorCode;
    return true;
}

void JobReport::FailedCommand(const DeviceFailure& failure)
{
    m_failedCommand = failure.command;
    m_failureKind = failure.fault;
    m_bytesExpected = failure.expected;
    m_bytesMoved = failure.moved;
    m_scsiStatus = failure.scsiStatus;
    m_senseKey = failure.hasSense ? failure.senseKey : 0;
    m_asc = failure.hasSense ? failure.asc : 0;
    m_ascq = failure.hasSense ? failure.ascq : 0;
}

TOLVA_BLOCK_PATH void JobReport::Progress(int step, uint32_t done, uint32_t total)
{
    if (step < 0 || step >= REPORT_FILES)
        return;
    m_bytesDone[step] = done;
    m_bytesTotal[step] = total;
}

void JobReport::End(int result, bool cancelled, const char* finalText)
{
    m_result = result;
    m_cancelled = cancelled;
    m_finalText = finalText ? finalText : "";
}

void ReportStepFailure(JobReport& report, int step, const char* file, uint32_t fileError, const DeviceFailure& device)
{
    const bool byDevice = fileError == 0 && device.fault != DeviceFault::None;
    const uint32_t code = fileError != 0 ? fileError : device.fault == DeviceFault::Request ? device.error : 0;
    if (report.Fail(step, file, code) && byDevice)
        report.FailedCommand(device);
}

}  // namespace core
