// The one place where this library shows a message box. A box may be meant to be owned
// by the host's window, which can be gone by the time the box is shown: a window that no
// longer exists cannot own it, so it is then shown without an owner, for the user still
// to read. A thread that must show no box at all hands what the box would say to a sink
// of its own instead (BoxRedirect).
#pragma once
#include <windows.h>

// MessageBoxA owned by `owner` while that window exists, else by no window; returns the
// button pressed, as MessageBoxA does. While a BoxRedirect lives on the calling thread,
// no box is shown: its text goes to the redirect's sink and the result is IDOK.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);

// For its lifetime, the boxes of the thread that made it go to `sink`, called with
// `context`, the box's text and whether it is a notice (NoticeBoxes) on that thread.
// Redirects nest: the one made last holds.
class BoxRedirect {
public:
    using Sink = void (*)(void* context, const char* text, bool notice);

    BoxRedirect(Sink sink, void* context);
    ~BoxRedirect();  // the thread's earlier redirect, if any, holds again
    BoxRedirect(const BoxRedirect&) = delete;
    BoxRedirect& operator=(const BoxRedirect&) = delete;

private:
    friend int ShowMessageBox(HWND, const char*, const char*, UINT);

    Sink m_sink;
    void* m_context;
    BoxRedirect* m_previous;  // the thread's redirect before this one; not owned
    int m_nNoticeScopes = 0;  // NoticeBoxes alive on this thread while this one holds
    friend class NoticeBoxes;
};

// For its lifetime, the boxes of the calling thread are notices: what they say does not
// end what the thread is doing (a library without an optional entry point, for example),
// and a redirect hands them on as such. Boxes that are shown look as they always did.
class NoticeBoxes {
public:
    NoticeBoxes();
    ~NoticeBoxes();
    NoticeBoxes(const NoticeBoxes&) = delete;
    NoticeBoxes& operator=(const NoticeBoxes&) = delete;

private:
    BoxRedirect* m_redirect;  // the thread's redirect when made; not owned
};
