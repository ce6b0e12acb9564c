#include "linux/errno_text.h"

#include <cstring>

namespace linuxside {

std::string ErrnoText(int error)
{
    char buffer[128];
    // The GNU form: it returns the text, in `buffer` or in a constant of its own.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace linuxside
