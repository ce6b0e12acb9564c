/*
 * Runs modal dialogs on C++ objects. DoModal hands the object's address to the system, the dialog
 * procedure stores it in DWLP_USER at WM_INITDIALOG, and later messages find the object there. The
 * default OnInitDialog and OnOK both run the data exchange, the first to bind controls, the second
 * before the dialog ends. WM_NCDESTROY cuts the link between window and object.
 */
#include "framework/dialog.h"

#include <commctrl.h>

#include "framework/win_app.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // The exchange runs again in OnOK, so a control that already has its window is skipped.
    if (!control.m_hWnd)
        control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

INT_PTR CDialog::DoModal()
{
    // The templates use the common controls (the progress bar): register their classes.
    static const BOOL controlsReady = [] {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&init);
    }();
    (void)controlsReady;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    return DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner, &CDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The one dialog procedure: recovers the object from WM_INITDIALOG's lParam and forwards.
INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        // Set before OnInitDialog, because binding the controls looks up the children through this
        // handle.
        self->m_hWnd = hwnd;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!self)
        return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT): the system's defaults
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            self->OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
            self->OnCancel();
            return TRUE;
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        return FALSE;
    default:
        break;
    }
    LRESULT result = 0;
    if (self->DispatchMessageMap(message, wParam, lParam, &result)) {
        // A dialog procedure's return value only tells whether the message was handled; the
        // handler's own result reaches the sender through DWLP_MSGRESULT.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}
