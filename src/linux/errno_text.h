// The system's own words for an errno, safe to call from any thread.
#pragma once
#include <string>

namespace linuxside {

std::string ErrnoText(int error);

}  // namespace linuxside
