// The application object: records this library's module at start-up.
#pragma once
#include "framework/win_app.h"

class CTolvaWriterApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
