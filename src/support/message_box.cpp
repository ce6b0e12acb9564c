#include "support/message_box.h"

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    return MessageBoxA(owner && IsWindow(owner) ? owner : nullptr, text, caption, style);
}
