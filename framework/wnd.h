// Windows as C++ objects: the window base, buttons, paint DCs and the binding of a
// dialog's controls to member objects.
#pragma once

#include "cmdtarget.h"
#include "cstring.h"

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    ~CWnd() override;

    // Routes a window's messages through this object (WindowProc) until it is destroyed.
    BOOL SubclassWindow(HWND hwnd);

    void GetWindowText(CString& text) const;
    void SetWindowText(LPCWSTR text);
    BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    { return ::SendMessageW(m_hWnd, msg, wParam, lParam); }
    HICON SetIcon(HICON icon, BOOL big)
    { return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon))); }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }

protected:
    // Messages of a subclassed window; the default passes them to the original procedure.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    void Unsubclass();
    WNDPROC m_oldProc = nullptr;
};

class CButton : public CWnd {};

// BeginPaint / EndPaint for one WM_PAINT.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_hwnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hwnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hwnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    PAINTSTRUCT m_ps{};
private:
    HWND m_hwnd;
    HDC m_hDC;
};

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds control `id` of the dialog to `control` once; later exchanges leave it bound.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
