#include "device_fleet.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

bool Number(std::istringstream& words, double& value)
{
    std::string word;
    if (!(words >> word))
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The whole word has to be a number: "12x" leaves end at the x and is refused, as is a
    // negative value.
    return end && *end == '\0' && value >= 0;
}

bool Count(std::istringstream& words, int& value)
{
    double v = 0;
    // A fraction is refused: 2.5 becomes 2 in the cast and no longer matches, while 3 and 3.0 both
    // pass.
    if (!Number(words, v) || v != static_cast<int>(v))
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParseFleetLine(const std::string& line, FleetDevice& device, std::string& error)
{
    std::istringstream words(line);
    std::string letter;
    words >> letter;
    if (letter.size() == 2 && letter[1] == ':')
        letter.pop_back();
    const char l = letter.size() == 1 ? static_cast<char>(letter[0] & ~0x20) : 0;
    if (l < 'C' || l > 'Z') {
        error = "not a drive letter C to Z: " + line;
        return false;
    }
    device = FleetDevice{};
    device.letter = l;
    for (std::string option; words >> option;) {
        bool ok = true;
        if (option == "fail-command")
            ok = Count(words, device.failCommand) && device.failCommand > 0;
        else if (option == "pulled-at")
            ok = Count(words, device.pulledAt) && device.pulledAt > 0;
        else if (option == "refuse-probe")
            device.refuseProbe = true;
        else if (option == "latency")
            ok = Number(words, device.latencyMicroseconds) && Number(words, device.bytesPerSecond);
        else if (option == "away")
            ok = Count(words, device.away);
        else if (option == "stays")
            ok = Count(words, device.stays) && device.stays > 0;
        else
            ok = false;
        if (!ok) {
            error = "cannot read the option " + option + " in: " + line;
            return false;
        }
    }
    return true;
}

std::vector<FleetDevice> ReadFleetFile(const std::string& path, std::string& error)
{
    std::vector<FleetDevice> devices;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return devices;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        FleetDevice device;
        if (!ParseFleetLine(line, device, error)) {
            devices.clear();
            break;
        }
        devices.push_back(device);
    }
    std::fclose(f);
    // The caller passes an empty error; text already in it would be taken for a failure of this
    // file.
    if (!error.empty())
        error = path + ": " + error;
    return devices;
}

void ApplyFleetEntry(VirtualDevice& device, const FleetDevice& entry)
{
    device.SetVolume(entry.letter, VolumeKind::Device);
    if (entry.failCommand > 0)
        device.FailNthCommand(entry.failCommand);
    if (entry.pulledAt > 0)
        device.PullAtNthCommand(entry.pulledAt);
    device.RefuseProbe(entry.refuseProbe);
    if (entry.latencyMicroseconds > 0 || entry.bytesPerSecond > 0)
        device.SetLatency(entry.latencyMicroseconds, entry.bytesPerSecond);
}
