// CMemDC: flicker-free painting. Drawing goes to an off-screen bitmap the size of the
// target's clip box, in the target's coordinates; the destructor copies the picture to
// the target in one block transfer. A printing target is drawn on directly.
#pragma once
#include "framework/gdi.h"

class CMemDC : public CDC {
public:
    explicit CMemDC(CDC* target);
    ~CMemDC() override;

private:
    CBitmap m_bmpOffscreen;
    HGDIOBJ m_pOldBitmap = nullptr;  // selected before m_bmpOffscreen; put back, not owned
    CDC* m_pTargetDC;                // receives the picture; not owned
    RECT m_rcArea = {};
    BOOL m_bOffscreen;
};
