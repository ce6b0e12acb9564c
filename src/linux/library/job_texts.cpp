/*
 * Joins the node, the port and the error number's wording into one notice.
 */
#include "linux/library/job_texts.h"

#include "linux/errno_text.h"

namespace linuxside {

std::string OpenFailureLine(const OpenFailure& failure)
{
    return "Cannot open " + failure.node + " (port " + failure.port + "): " + ErrnoText(failure.error);
}

}  // namespace linuxside
