#include "jobs/host_boxes.h"

#include "TolvaWriter.h"
#include "jobs/status_protocol.h"

C_HostBoxes::C_HostBoxes(HWND host, BOOL modal, unsigned hostOptions, const std::atomic<BYTE>* cancel)
    : m_hHost(host), m_pCancel(cancel)
{
    if (NoBoxes(modal, hostOptions))
        m_redirect.emplace(&C_HostBoxes::PostToHost, this);
}

bool C_HostBoxes::NoBoxes(BOOL modal, unsigned hostOptions)
{
    return !modal && (hostOptions & HOST_OPTION_NO_BOXES) != 0;
}

void C_HostBoxes::PostToHost(void* boxes, const char* text, bool notice)
{
    const C_HostBoxes& self = *static_cast<const C_HostBoxes*>(boxes);
    const LPARAM code = notice ? STATUS_NOTICE : STATUS_FAILED;
    if (self.m_pCancel)
        PostStatusUntilTaken(self.m_hHost, text, code, *self.m_pCancel);
    else
        PostStatusToHost(self.m_hHost, text, code);
}
