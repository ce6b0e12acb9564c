// When a look at the bus needs the DLL's probe. The probe goes to every drive, also to a
// device that another run is writing, so a loop asks for it only when a drive may hold a
// newly arrived device: a volume that is new, or one found without a device a while ago
// (a device's volume can come before the device answers). Drives already known (being
// written, waiting to be taken off, held by another run) are left out by the caller.
#pragma once
#include <map>
#include <string>

#include "stopwatch.h"

class ArrivalWatch {
public:
    // The letters of `volumes` worth a probe: not in `skip`, and not found without a
    // device in the last few seconds.
    std::string Candidates(const std::string& volumes, const std::string& skip);
    // After a probe: the `candidates` that are not in `present` hold no device now.
    void Probed(const std::string& candidates, const std::string& present);

private:
    std::map<char, double> m_noDevice;  // letter: when it was found without a device
    Stopwatch m_clock;
};

// The letters of `text` that are also in `among`.
std::string LettersAmong(const std::string& text, const std::string& among);
