// The status text that names a step's file: a text with one %s for the file's name.
#pragma once
#include <string>

namespace core {

// `format` with its %s (if any) replaced by `name`, as printf would.
std::string TextWithName(const char* format, const std::string& name);

}  // namespace core
