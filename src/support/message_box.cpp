#include "support/message_box.h"

namespace {

// The thread-local slot that holds each thread's current redirect (none: null).
class RedirectSlot {
public:
    RedirectSlot() : m_index(TlsAlloc()) {}
    ~RedirectSlot()
    {
        if (m_index != TLS_OUT_OF_INDEXES)
            TlsFree(m_index);
    }
    RedirectSlot(const RedirectSlot&) = delete;
    RedirectSlot& operator=(const RedirectSlot&) = delete;

    BoxRedirect* Get() const
    {
        return m_index == TLS_OUT_OF_INDEXES ? nullptr : static_cast<BoxRedirect*>(TlsGetValue(m_index));
    }
    // False when the system had no slot to give: boxes are then shown as without it.
    bool Set(BoxRedirect* redirect) const { return m_index != TLS_OUT_OF_INDEXES && TlsSetValue(m_index, redirect); }

private:
    DWORD m_index;
};

RedirectSlot g_redirectSlot;

}  // namespace

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    if (BoxRedirect* redirect = g_redirectSlot.Get()) {
        redirect->m_sink(redirect->m_context, text, redirect->m_nNoticeScopes > 0);
        return IDOK;
    }
    return MessageBoxA(owner && IsWindow(owner) ? owner : nullptr, text, caption, style);
}

BoxRedirect::BoxRedirect(Sink sink, void* context) : m_sink(sink), m_context(context), m_previous(g_redirectSlot.Get())
{
    g_redirectSlot.Set(this);
}

BoxRedirect::~BoxRedirect() { g_redirectSlot.Set(m_previous); }

NoticeBoxes::NoticeBoxes() : m_redirect(g_redirectSlot.Get())
{
    if (m_redirect)
        ++m_redirect->m_nNoticeScopes;
}

NoticeBoxes::~NoticeBoxes()
{
    if (m_redirect)
        --m_redirect->m_nNoticeScopes;
}
