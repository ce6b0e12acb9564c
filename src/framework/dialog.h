// CDialog: a dialog on a template in this module's resources, run modally by DoModal.
// The dialog procedure routes WM_INITDIALOG to OnInitDialog, IDOK and IDCANCEL to OnOK
// and OnCancel, and every other message through the message map.
#pragma once
#include "framework/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;  // not owned
    BOOL m_bSaveAndValidate;
};

// Binds `control` to the dialog's child window `id` (once: a bound control stays bound).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    // `parent` null: the dialog is created without an owner window.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    // Creates the dialog, runs its modal loop and returns the value given to EndDialog,
    // or -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result) { ::EndDialog(m_hWnd, result); }

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    virtual BOOL OnInitDialog();  // binds the controls; TRUE: the system sets the focus
    virtual void OnOK();          // exchanges the data and ends with IDOK
    virtual void OnCancel();      // ends with IDCANCEL

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;  // not owned
};
