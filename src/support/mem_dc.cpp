#include "support/mem_dc.h"

CMemDC::CMemDC(CDC* target) : m_pTargetDC(target), m_bOffscreen(!target->IsPrinting())
{
    if (m_bOffscreen) {
        target->GetClipBox(&m_rcArea);
        CreateCompatibleDC(target);
        m_bmpOffscreen.CreateCompatibleBitmap(target, m_rcArea.right - m_rcArea.left, m_rcArea.bottom - m_rcArea.top);
        m_pOldBitmap = SelectObject(&m_bmpOffscreen);
        SetWindowOrg(m_rcArea.left, m_rcArea.top);
    } else {
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
        m_bPrinting = target->m_bPrinting;
    }
}

CMemDC::~CMemDC()
{
    if (m_bOffscreen) {
        m_pTargetDC->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.right - m_rcArea.left,
                            m_rcArea.bottom - m_rcArea.top, this, m_rcArea.left, m_rcArea.top, SRCCOPY);
        if (m_pOldBitmap)
            SelectObject(m_pOldBitmap);
    } else {
        m_hDC = m_hAttribDC = nullptr;  // borrowed from the target: not ours to delete
    }
    // Then m_bmpOffscreen is deleted, and the CDC part deletes the memory device context.
}
