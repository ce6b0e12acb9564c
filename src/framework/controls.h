// The standard controls that the dialogs bind: a static text and a progress bar.
#pragma once
#include "framework/wnd.h"

class CStatic : public CWnd {};

// The system's progress bar window. Classes derived from it keep their own state; the
// window underneath only provides the control's place in its dialog.
class CProgressCtrl : public CWnd {};
