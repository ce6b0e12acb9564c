// C_HostBoxes: a modeless job of a host that asked for no message boxes
// (HOST_OPTION_NO_BOXES) shows none. For the lifetime of this object, what a box of the
// calling thread would say is posted to the host's window with STATUS_FAILED instead.
// Modal jobs, and hosts without the option, keep their boxes.
#pragma once
#include <windows.h>

#include <optional>

#include "support/message_box.h"

class C_HostBoxes {
public:
    C_HostBoxes(HWND host, BOOL modal, unsigned hostOptions);
    C_HostBoxes(const C_HostBoxes&) = delete;
    C_HostBoxes& operator=(const C_HostBoxes&) = delete;

    // Whether a modeless job with these options shows no box.
    static bool NoBoxes(BOOL modal, unsigned hostOptions);

private:
    static void PostToHost(void* host, const char* text);

    std::optional<BoxRedirect> m_redirect;
};
