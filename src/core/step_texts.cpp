#include "core/step_texts.h"

#include <cstdio>
#include <cstring>

namespace core {

std::string TextWithName(const char* format, const std::string& name)
{
    std::string text(std::strlen(format) + name.size() + 1, '\0');
    const int length = std::snprintf(text.data(), text.size(), format, name.c_str());
    text.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return text;
}

}  // namespace core
