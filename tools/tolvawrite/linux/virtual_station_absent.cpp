#include "virtual_station.h"

struct VirtualStation::Devices {};

VirtualStation::VirtualStation(const std::string& folder, bool, const std::string&)
    : m_folder(folder),
      m_error("--virtual: this tolvawrite drives real devices through libtolvawriter.so alone; the dry run is "
              "tolvawrite-virtual, beside it")
{
}

VirtualStation::~VirtualStation() = default;
