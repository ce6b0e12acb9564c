#include "arrival_watch.h"

namespace {

// How long a drive found without a device is not probed again.
constexpr double kRecheckSeconds = 5.0;

}  // namespace

std::string LettersAmong(const std::string& text, const std::string& among)
{
    std::string both;
    for (char l : text) {
        if (among.find(l) != std::string::npos)
            both += l;
    }
    return both;
}

std::string ArrivalWatch::Candidates(const std::string& volumes, const std::string& skip)
{
    const double now = m_clock.Seconds();
    std::string candidates;
    for (auto it = m_noDevice.begin(); it != m_noDevice.end();) {
        // A volume that went away and comes back is new again.
        if (volumes.find(it->first) == std::string::npos || now - it->second >= kRecheckSeconds)
            it = m_noDevice.erase(it);
        else
            ++it;
    }
    for (char l : volumes) {
        if (skip.find(l) == std::string::npos && m_noDevice.find(l) == m_noDevice.end())
            candidates += l;
    }
    return candidates;
}

void ArrivalWatch::Probed(const std::string& candidates, const std::string& present)
{
    const double now = m_clock.Seconds();
    for (char l : candidates) {
        if (present.find(l) == std::string::npos)
            m_noDevice[l] = now;
    }
}
