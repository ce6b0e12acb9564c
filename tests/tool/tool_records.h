// The lines of a --json file, each parsed.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

std::vector<nlohmann::json> Records(const std::string& path);
