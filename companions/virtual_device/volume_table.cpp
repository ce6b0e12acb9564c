#include "volume_table.h"

#include <algorithm>
#include <atomic>

namespace {

// Each table of a process hands out values of its own: a handle that code kept from an
// earlier device (one that was unplugged) is never taken for one of a later device.
constexpr uintptr_t TABLE_SPAN = 0x100000;
std::atomic<uintptr_t> g_tables{0};

}  // namespace

VolumeTable::VolumeTable() : m_next(HANDLE_BASE + (g_tables++ % 32) * TABLE_SPAN)
{
    std::fill(std::begin(m_kinds), std::end(m_kinds), VolumeKind::Absent);
}

HANDLE VolumeTable::Issue(char drive, VolumeKind kind, unsigned generation)
{
    m_next += 4;
    m_handles[m_next] = {drive, kind, generation, true};
    ++m_opens[drive - 'A'];
    ++m_openHandles;
    return reinterpret_cast<HANDLE>(m_next);
}

VolumeHandle* VolumeTable::Find(HANDLE handle)
{
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_handles.end() ? nullptr : &it->second;
}

bool VolumeTable::Close(HANDLE handle)
{
    VolumeHandle* h = Find(handle);
    if (!h || !h->open) {
        ++m_badCloses;
        return false;
    }
    h->open = false;
    ++m_closes[h->drive - 'A'];
    --m_openHandles;
    return true;
}

void VolumeTable::ClearCounts()
{
    std::fill(std::begin(m_opens), std::end(m_opens), 0);
    std::fill(std::begin(m_closes), std::end(m_closes), 0);
    m_badCloses = 0;
}
