// The message-routing table: each window class lists the messages it handles; a message
// not found in a class's table is looked up in its base class's table, and one that no
// table handles goes to the window's default procedure (CWnd::Default).
#pragma once
#include <windows.h>

class CWnd;

using MessageHandler = LRESULT (*)(CWnd* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    MessageHandler handler;
};

struct MessageMap {
    const MessageMap* base;          // null for the root of the chain
    const MessageMapEntry* entries;  // ends with an entry whose handler is null
};

// In the class body. `theClass` names the class, so that the entries can reach its members.
#define DECLARE_MESSAGE_MAP(theClass)                  \
protected:                                             \
    using ThisClass = theClass;                        \
    static const MessageMapEntry s_messageEntries[];   \
    static const MessageMap s_messageMap;              \
    const MessageMap* GetMessageMap() const override;  \
                                                       \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
    const MessageMap* theClass::GetMessageMap() const { return &s_messageMap; }            \
    const MessageMap theClass::s_messageMap = {&baseClass::s_messageMap, s_messageEntries}; \
    const MessageMapEntry theClass::s_messageEntries[] = {

#define END_MESSAGE_MAP() {0, nullptr}};

// A handler with the message's own arguments and result: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, memberFn)                                                              \
    {msg, [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return static_cast<ThisClass*>(w)->memberFn(wp, lp); }},

// void OnPaint()
#define ON_WM_PAINT()                                                                             \
    {WM_PAINT, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnPaint(); return 0; }},

// BOOL OnEraseBkgnd(CDC* dc)
#define ON_WM_ERASEBKGND()                                                         \
    {WM_ERASEBKGND, [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                    \
         CDC dc;                                                                   \
         dc.Attach(reinterpret_cast<HDC>(wp));                                     \
         LRESULT r = static_cast<ThisClass*>(w)->OnEraseBkgnd(&dc);                \
         dc.Detach();                                                              \
         return r;                                                                 \
     }},

// void OnSize(UINT type, int cx, int cy)
#define ON_WM_SIZE()                                                                             \
    {WM_SIZE, [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {                                     \
         static_cast<ThisClass*>(w)->OnSize(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));      \
         return 0;                                                                               \
     }},
