/*
 * Engages the thread's box redirect in the constructor when NoBoxes agrees; otherwise the optional
 * stays empty and boxes appear as usual.
 */
#include "jobs/host_boxes.h"

#include "TolvaWriter.h"
#include "jobs/status_protocol.h"

C_HostBoxes::C_HostBoxes(HWND host, BOOL modal, unsigned hostOptions)
{
    if (NoBoxes(modal, hostOptions))
        m_redirect.emplace(&C_HostBoxes::PostToHost, host);
}

bool C_HostBoxes::NoBoxes(BOOL modal, unsigned hostOptions)
{
    return !modal && (hostOptions & HOST_OPTION_NO_BOXES) != 0;
}

void C_HostBoxes::PostToHost(void* host, const char* text)
{
    PostStatusToHost(static_cast<HWND>(host), text, STATUS_FAILED);
}
