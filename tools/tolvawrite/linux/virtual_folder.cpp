#include "host_system.h"
#include "virtual_station.h"
#include "tool_front.h"

std::string CheckVirtualFolder(const std::string& folder)
{
    const PathFacts facts = LookAt(folder);
    if (facts.exists)
        return facts.folder ? "" : "--virtual: " + folder + " is a file, not a folder";
    const size_t slash = folder.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    return LookAt(parent).folder ? "" : "--virtual: no folder " + parent + " to make " + folder + " in";
}
