#include "box_answerer.h"

#include <utility>

namespace {

BoxAnswerer* g_answerer = nullptr;  // the one installed answerer; the replacement finds it here

// The first button of a box's button set: what pressing Enter on it would give.
int FirstButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

// Message boxes may end their text with line breaks; one line is printed per box.
std::string OneLine(const char* text)
{
    std::string line = text ? text : "";
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace

BoxAnswerer::BoxAnswerer(HMODULE dll, HWND window, UINT notice) : m_window(window), m_notice(notice)
{
    g_answerer = this;
    m_patch = std::make_unique<ImportPatch>(dll, "USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(&Replacement));
}

BoxAnswerer::~BoxAnswerer()
{
    m_patch.reset();
    g_answerer = nullptr;
}

std::deque<std::string> BoxAnswerer::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_boxes, {});
}

int WINAPI BoxAnswerer::Replacement(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    BoxAnswerer* self = g_answerer;
    {
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_boxes.push_back(OneLine(caption) + ": " + OneLine(text));
    }
    PostMessageA(self->m_window, self->m_notice, 0, 0);
    return FirstButton(type);
}
