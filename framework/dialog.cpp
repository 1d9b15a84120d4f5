#include "dialog.h"
#include "winapp.h"

namespace {

const void* LoadResourceData(UINT id, LPCWSTR type, DWORD* size)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    HGLOBAL data = info ? ::LoadResource(module, info) : nullptr;
    *size = info ? ::SizeofResource(module, info) : 0;
    return data ? ::LockResource(data) : nullptr;
}

bool IsShown(HWND hwnd)
{
    return hwnd && ::IsWindowVisible(hwnd) && !::IsIconic(hwnd);
}

// The dialog manager's loop shows each message to this hook before it acts on it:
// the one place where a key can be taken before the focused control sees it.
LRESULT CALLBACK ModalMessageFilter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
        if (CDialogEx* dialog = CDialogEx::FromHandle(::GetAncestor(msg->hwnd, GA_ROOT))) {
            // A key held down repeats; one press asks once.
            bool repeated = (msg->lParam & (1 << 30)) != 0;
            if (!repeated)
                dialog->OnHelp();
            return 1;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Installed for the length of one modal run.
class ModalHook {
public:
    ModalHook() : m_hook(::SetWindowsHookExW(WH_MSGFILTER, &ModalMessageFilter, nullptr, ::GetCurrentThreadId())) {}
    ~ModalHook() { if (m_hook) ::UnhookWindowsHookEx(m_hook); }
    ModalHook(const ModalHook&) = delete;
    ModalHook& operator=(const ModalHook&) = delete;
private:
    HHOOK m_hook;
};

}  // namespace

BEGIN_MESSAGE_MAP(CDialogEx, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

HWND CDialogEx::FindOwner() const
{
    if (m_pParentWnd)
        return m_pParentWnd->m_hWnd;
    // Like any modal box of the program, an ownerless dialog sits on the main window.
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    if (main && main != this && main->m_hWnd)
        return ::GetLastActivePopup(main->m_hWnd);
    return nullptr;
}

CDialogEx* CDialogEx::FromHandle(HWND hwnd)
{
    if (!hwnd || ::GetWindowLongPtrW(hwnd, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&CDialogEx::DialogProc))
        return nullptr;
    return reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
}

INT_PTR CDialogEx::DoModal()
{
    ModalHook hook;
    DWORD size = 0;
    auto* tmpl = static_cast<LPCDLGTEMPLATEW>(LoadResourceData(m_templateId, MAKEINTRESOURCEW(5), &size));
    if (!tmpl)
        return -1;
    // The window classes are the program's, wherever the template came from.
    return ::DialogBoxIndirectParamW(AfxGetInstanceHandle(), tmpl, FindOwner(), &CDialogEx::DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDialogEx::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CDialogEx* self;
    if (msg == WM_INITDIALOG) {
        // The system's first one carries this object; any later one comes from
        // another program and carries whatever it chose.
        if (::GetWindowLongPtrW(hwnd, DWLP_USER))
            return FALSE;
        self = reinterpret_cast<CDialogEx*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->m_hWnd = hwnd;
    } else {
        self = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (!self)
        return FALSE;
    return self->HandleMessage(msg, wParam, lParam);
}

INT_PTR CDialogEx::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        return HandleInitDialog();
    case WM_HELP:
        OnHelp();
        return TRUE;
    case WM_NCDESTROY: {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this)
            app->m_pMainWnd = nullptr;
        m_hWnd = nullptr;
        return FALSE;
    }
    default:
        break;
    }
    LRESULT result = 0;
    if (!Dispatch(msg, wParam, lParam, result))
        return FALSE;
    // These few messages return their value directly instead of through DWLP_MSGRESULT.
    if (msg == WM_QUERYDRAGICON || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC ||
        msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORBTN)
        return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CDialogEx::HandleInitDialog()
{
    BOOL focusDefault = OnInitDialog();
    CenterOverOwnerOrWorkArea(m_hWnd);
    return focusDefault;
}

BOOL CDialogEx::OnInitDialog()
{
    UpdateData(FALSE);
    // After the binding, so that the bound controls are listening when their setup arrives.
    ExecuteDlgInit();
    return TRUE;
}

BOOL CDialogEx::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

HWND CDialogEx::s_controlBeingSetUp = nullptr;

// Records of a type-240 resource: WORD control id, WORD message, DWORD byte count,
// then the bytes; a zero control id ends the list.
void CDialogEx::ExecuteDlgInit()
{
    DWORD size = 0;
    auto* data = static_cast<const BYTE*>(LoadResourceData(m_templateId, MAKEINTRESOURCEW(240), &size));
    if (!data)
        return;
    DWORD pos = 0;
    while (size - pos >= 2) {
        WORD id = *reinterpret_cast<const WORD*>(data + pos);
        if (id == 0 || size - pos < 8)
            break;
        WORD message = *reinterpret_cast<const WORD*>(data + pos + 2);
        DWORD count = *reinterpret_cast<const DWORD*>(data + pos + 4);
        pos += 8;
        if (count > size - pos)
            break;
        HWND control = ::GetDlgItem(m_hWnd, id);
        s_controlBeingSetUp = control;
        ::SendMessageW(control, message, count, reinterpret_cast<LPARAM>(data + pos));
        s_controlBeingSetUp = nullptr;
        pos += count;
    }
}

void CDialogEx::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialogEx::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialogEx::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CDialogEx::OnPaint()
{
    Default();
}

HCURSOR CDialogEx::OnQueryDragIcon()
{
    Default();
    return nullptr;
}

// F1 with no modifier is the program's help command; the dialog's own map may take
// it, otherwise it reaches the application object like any other command.
void CDialogEx::OnHelp()
{
    if (::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0)
        return;
    if (CWinApp* app = AfxGetApp())
        app->m_helpContext = kHelpIdBase + m_templateId;
    ::SendMessageW(m_hWnd, WM_COMMAND, ID_HELP, 0);
}

bool CDialogEx::RouteCommandOnward(WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    CWinApp* app = AfxGetApp();
    return app && app->Dispatch(WM_COMMAND, wParam, lParam, result);
}

void CenterOverOwnerOrWorkArea(HWND hwnd)
{
    if (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        return;
    HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    RECT area = info.rcWork;
    RECT around = area;
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    if (IsShown(owner))
        ::GetWindowRect(owner, &around);
    RECT self;
    ::GetWindowRect(hwnd, &self);
    int width = self.right - self.left, height = self.bottom - self.top;
    int x = around.left + (around.right - around.left - width) / 2;
    int y = around.top + (around.bottom - around.top - height) / 2;
    // Stay on the work area even when the owner sits at its edge.
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
