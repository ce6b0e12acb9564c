// The tool's own version, and the version block of the DLL it loads, for --version and
// for the records a production line keeps.
#pragma once
#include <string>

constexpr char kToolVersion[] = "2.0.0";

// The file version of the module at `path` as "1.0.0.0"; "unknown" when it has no
// version block.
std::string FileVersion(const std::string& path);
