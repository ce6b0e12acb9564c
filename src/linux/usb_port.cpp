#include "linux/usb_port.h"

#include <algorithm>

namespace linuxside {

namespace {

constexpr int LARGEST_PORT = 255;
constexpr int DEEPEST_PATH = 7;  // the root hub's port and six tiers of hubs

// The numbers of a port path, bus first; empty when it is not one.
std::vector<int> NumbersOf(const std::string& text)
{
    std::vector<int> numbers;
    size_t at = 0;
    while (at <= text.size()) {
        const char separator = numbers.empty() ? '-' : '.';
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const size_t digits = end - at;
        if (digits == 0 || digits > 3 || text[at] == '0')
            return {};
        const int value = std::stoi(text.substr(at, digits));
        if (value > LARGEST_PORT)
            return {};
        numbers.push_back(value);
        if (end == text.size())
            break;
        if (text[end] != separator)
            return {};
        at = end + 1;
        if (at == text.size())
            return {};
    }
    if (numbers.size() < 2 || numbers.size() > DEEPEST_PATH + 1)
        return {};
    return numbers;
}

}  // namespace

bool IsPortPath(const std::string& text) { return !NumbersOf(text).empty(); }

bool PortBefore(const std::string& a, const std::string& b)
{
    const std::vector<int> left = NumbersOf(a);
    const std::vector<int> right = NumbersOf(b);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

bool ParsePortList(const std::string& text, std::vector<std::string>* ports)
{
    std::vector<std::string> found;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!IsPortPath(item))
            return false;
        if (std::find(found.begin(), found.end(), item) == found.end())
            found.push_back(item);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    *ports = std::move(found);
    return true;
}

}  // namespace linuxside
