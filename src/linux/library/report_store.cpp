/*
 * Turns a job's report into the fixed C record and keeps the latest one for hosts to read. Publish
 * replaces the record and Read copies it out, both under one lock, so a reader gets one job's
 * report and not a mix of two. The caller's cbSize decides how much of the record Read writes.
 */
#include "linux/library/report_store.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace linuxside {

// The record crosses into hosts built with any compiler: its layout is the header's,
// the same as the DLL's version 2 with fixed-width fields.
static_assert(offsetof(TOLVA_JOB_REPORT, failedFile) == 20);
static_assert(offsetof(TOLVA_JOB_REPORT, errorCode) == 280);
static_assert(offsetof(TOLVA_JOB_REPORT, bytesDone) == 288);
static_assert(offsetof(TOLVA_JOB_REPORT, finalText) == 324);
// The second version's fields begin exactly where the first version ends, so copying the first
// TOLVA_JOB_REPORT_V1_SIZE bytes yields a whole record of the old form.
static_assert(offsetof(TOLVA_JOB_REPORT, jobSerial) == TOLVA_JOB_REPORT_V1_SIZE);
static_assert(sizeof(TOLVA_JOB_REPORT) == 852);
// These numbers are copied into the record untranslated, so the header's and the core's must
// agree.
static_assert(TOLVA_REPORT_FILES == core::REPORT_FILES && TOLVA_NO_STEP == core::NO_STEP &&
              TOLVA_NO_OFFSET == core::NO_OFFSET && TOLVA_JOB_DEVICE == core::JOB_DEVICE &&
              TOLVA_JOB_DISK == core::JOB_DISK);
static_assert(TOLVA_FAILURE_REQUEST == static_cast<int>(core::DeviceFault::Request) &&
              TOLVA_FAILURE_STATUS == static_cast<int>(core::DeviceFault::Status) &&
              TOLVA_FAILURE_SHORT == static_cast<int>(core::DeviceFault::Short) &&
              TOLVA_FAILURE_ANSWER == static_cast<int>(core::DeviceFault::Answer));

namespace {

template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

TOLVA_JOB_REPORT ReportRecord(const core::JobReport& report)
{
    TOLVA_JOB_REPORT record = {};
    record.cbSize = sizeof record;
    record.jobKind = report.jobKind();
    record.result = report.result();
    record.cancelled = report.cancelled() ? 1 : 0;
    record.failedStep = report.failedStep();
    CopyText(record.failedFile, report.failedFile());
    record.errorCode = report.errorCode();
    record.scsiStatus = report.scsiStatus();
    record.senseKey = report.senseKey();
    record.asc = report.asc();
    record.ascq = report.ascq();
    // Bounded by the header's count, which the assertion above ties to the core's.
    for (int i = 0; i < TOLVA_REPORT_FILES; ++i) {
        record.bytesDone[i] = report.bytesDone(i);
        record.bytesTotal[i] = report.bytesTotal(i);
    }
    record.firstDifference = report.firstDifference();
    CopyText(record.finalText, report.finalText());
    record.jobSerial = report.jobSerial();
    record.failedCommand = report.failedCommand();
    record.failureKind = static_cast<uint8_t>(report.failureKind());
    record.bytesExpected = report.bytesExpected();
    record.bytesMoved = report.bytesMoved();
    return record;
}

void ReportStore::Publish(const core::JobReport& report)
{
    // Converted before the lock is taken, so readers wait only for the copy.
    const TOLVA_JOB_REPORT record = ReportRecord(report);
    std::lock_guard<std::mutex> hold(m_lock);
    m_record = record;
    m_published = true;
}

bool ReportStore::Read(TOLVA_JOB_REPORT* report) const
{
    if (!report || report->cbSize < TOLVA_JOB_REPORT_V1_SIZE)
        return false;
    // Sizes between the two versions get the first one: 851 receives the old fields alone, while
    // 852 or 900 receives 852 bytes and anything behind them stays untouched.
    const uint32_t size = report->cbSize >= sizeof(TOLVA_JOB_REPORT) ? sizeof(TOLVA_JOB_REPORT)
                                                                      : TOLVA_JOB_REPORT_V1_SIZE;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_published)
        return false;
    // The copy overwrites cbSize with the stored record's 852. The caller's own value is put back,
    // so that a host with the smaller record can pass it again and is not taken for one with the
    // larger.
    const uint32_t cbSize = report->cbSize;
    std::memcpy(report, &m_record, size);
    report->cbSize = cbSize;
    return true;
}

}  // namespace linuxside
