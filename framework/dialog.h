// Modal dialogs from templates, with their initialisation data and message maps.
#pragma once

#include "wnd.h"

class CDialogEx : public CWnd {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr)
        : m_templateId(templateId), m_pParentWnd(parent) {}

    // Runs the dialog until EndDialog; -1 when its window could not be made.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The dialog object behind a window of ours, or null.
    static CDialogEx* FromHandle(HWND hwnd);
    // The control that a dialog is handing its initialisation data to, while it
    // does; null at any other time. The data comes as a pointer into this process.
    static HWND ControlBeingSetUp() { return s_controlBeingSetUp; }

    virtual BOOL OnInitDialog();
    // F1 with no modifier: the program's help command.
    void OnHelp();
    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();

    // Commands that the dialog leaves alone go on to the application object.
    bool RouteCommandOnward(WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    UINT m_templateId;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    static HWND s_controlBeingSetUp;
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleInitDialog();
    void ExecuteDlgInit();
    HWND FindOwner() const;
};

// Puts a top-level window in the middle of its owner, or of the work area when it has none.
void CenterOverOwnerOrWorkArea(HWND hwnd);
