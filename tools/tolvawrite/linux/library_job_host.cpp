#include "library_job_host.h"

#include <chrono>

namespace {

const char* NullWhenEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

void LibraryJobHost::OnStatus(void* context, const char* text, int code)
{
    Event event;
    event.text = text ? text : "";
    event.code = code;
    static_cast<LibraryJobHost*>(context)->Queue(std::move(event));
}

void LibraryJobHost::Queue(Event event)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(std::move(event));
    }
    m_arrived.notify_one();
}

void LibraryJobHost::Notify(CancelNotice notice)
{
    Event event;
    event.notice = true;
    event.cancel = notice;
    Queue(std::move(event));
}

void LibraryJobHost::SetSink(StatusSink* sink) { m_sink = sink; }

int LibraryJobHost::Call(const JobPlan& plan, bool modal)
{
    const int wait = modal ? 1 : 0;
    if (!plan.IsDeviceJob()) {
        const DiskCall& d = plan.disk;
        return TolvaWriteToRemovableDisk(d.diskName.c_str(), 0, "", "", d.image1.c_str(),
                                         static_cast<int>(d.image2Offset), NullWhenEmpty(d.image2),
                                         static_cast<int>(d.image2Length), NullWhenEmpty(d.image3), &OnStatus, this,
                                         wait);
    }
    const DeviceCall& c = plan.device;
    if (c.hasBase)
        return TolvaWrite(c.flags, c.ubpFile.c_str(), c.writerFile.c_str(), c.sysImage1.c_str(), c.sysImage1Sectors,
                          NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, static_cast<int>(c.sysDiskBase), c.mode,
                          static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), &OnStatus, this, wait);
    return TolvaWriteSysDiskOnly(c.flags, c.ubpFile.c_str(), c.writerFile.c_str(), c.sysImage1.c_str(),
                                 c.sysImage1Sectors, NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, c.mode,
                                 static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), &OnStatus, this,
                                 wait);
}

bool LibraryJobHost::Ended(int kind) { return TolvaWaitForJobEnd(kind, 0, nullptr) == TOLVA_JOB_ENDED; }

uint32_t LibraryJobHost::LastSerial(int kind)
{
    uint32_t serial = 0;
    TolvaWaitForJobEnd(kind, 0, &serial);
    return serial;
}

bool LibraryJobHost::Report(TOLVA_JOB_REPORT& report)
{
    report.cbSize = sizeof report;
    return TolvaGetJobReport(&report) == 0;
}

void LibraryJobHost::Deliver(uint32_t milliseconds)
{
    std::deque<Event> events;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (milliseconds)
            m_arrived.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return !m_events.empty(); });
        events.swap(m_events);
    }
    if (!m_sink)
        return;
    for (const Event& e : events) {
        if (e.notice)
            m_sink->OnCancelRequest(e.cancel);
        else
            m_sink->OnStatus(e.text, e.code);
    }
}

void LibraryJobHost::CancelJob() { TolvaCancelDownload(); }
