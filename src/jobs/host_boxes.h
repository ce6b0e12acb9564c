// C_HostBoxes: a modeless job of a host that asked for no message boxes
// (HOST_OPTION_NO_BOXES) shows none. For the lifetime of this object, what a box of the
// calling thread would say is posted to the host's window instead: with STATUS_NOTICE
// when the box does not end the job (NoticeBoxes), else with STATUS_FAILED. Modal jobs,
// and hosts without the option, keep their boxes.
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>

#include "support/message_box.h"

class C_HostBoxes {
public:
    // With `cancel` (a job's worker), a text that the host's full queue refuses is posted
    // again until it goes out or *cancel is set; without (the call that starts a job, on
    // the caller's thread), it is posted once.
    C_HostBoxes(HWND host, BOOL modal, unsigned hostOptions, const std::atomic<BYTE>* cancel);
    C_HostBoxes(const C_HostBoxes&) = delete;
    C_HostBoxes& operator=(const C_HostBoxes&) = delete;

    // Whether a modeless job with these options shows no box.
    static bool NoBoxes(BOOL modal, unsigned hostOptions);

private:
    static void PostToHost(void* boxes, const char* text, bool notice);

    HWND m_hHost;                          // not owned
    const std::atomic<BYTE>* m_pCancel;    // the job's; not owned
    std::optional<BoxRedirect> m_redirect;  // last: made once the fields above are set
};
