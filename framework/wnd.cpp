/*
 * Ties a CWnd to a window by keeping its pointer in a window property and putting SubclassProc in
 * place of the window's procedure. SubclassProc looks the object up and calls the virtual
 * WindowProc, which by default hands the message to the saved procedure. WM_NCDESTROY skips
 * WindowProc: the binding is undone first. While bound, the object must stay at one address.
 */
#include "wnd.h"

static const wchar_t kObjectProp[] = L"quorvel.CWnd";

CWnd::~CWnd()
{
    Unsubclass();
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!hwnd || m_hWnd)
        return FALSE;
    // Set before the procedure is swapped, so that SubclassProc finds the object from its first
    // message on.
    if (!::SetPropW(hwnd, kObjectProp, this))
        return FALSE;
    m_hWnd = hwnd;
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    return TRUE;
}

void CWnd::Unsubclass()
{
    if (!m_oldProc || !m_hWnd)
        return;
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
    ::RemovePropW(m_hWnd, kObjectProp);
    m_oldProc = nullptr;
    m_hWnd = nullptr;
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CWnd*>(::GetPropW(hwnd, kObjectProp));
    if (!self)
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // Saved first, since Unsubclass clears m_oldProc.
        WNDPROC old = self->m_oldProc;
        self->Unsubclass();
        return ::CallWindowProcW(old, hwnd, msg, wParam, lParam);
    }
    return self->WindowProc(msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_oldProc)
        return ::CallWindowProcW(m_oldProc, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

void CWnd::GetWindowText(CString& text) const
{
    int length = ::GetWindowTextLengthW(m_hWnd);
    text.Empty();
    wchar_t* buffer = text.GetBuffer(static_cast<size_t>(length > 0 ? length : 0));
    if (!buffer)
        return;
    // The count includes the terminating null: for 5 characters it asks for 6 and gets 5 back.
    int copied = ::GetWindowTextW(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer(static_cast<size_t>(copied > 0 ? copied : 0));
}

void CWnd::SetWindowText(LPCWSTR text)
{
    ::SetWindowTextW(m_hWnd, text);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd)
        return;
    control.SubclassWindow(::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id));
}
