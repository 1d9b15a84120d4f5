#include "main_dialog.h"

#include "about_dialog.h"
#include "conversion.h"
#include "lazy.h"
#include "paths.h"
#include "resource.h"

// A share's folder is taken from the check's last look, which found the field's
// path in it; any other folder is left to the field itself.
CString CPathField::InitialFolder(const CString& folder)
{
    CString text;
    GetWindowText(text);
    if (!folder.IsEmpty() && m_check.Found(text))
        return paths::FullPath(folder);
    return CMFCEditBrowseCtrl::InitialFolder(folder);
}

CquorvelDlg::CquorvelDlg(const FileCalls& calls, CWnd* parent)
    : CDialogEx(IDD_MAIN, parent),
      m_appIcon(::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_APP))),
      m_pathCheck(calls),
      m_launch(calls),
      m_pathEdit(m_pathCheck),
      m_toolPath(conversion::ToolPathBeside(paths::ModulePath()))
{
    CMFCEditBrowseCtrl::RegisterWindowClass();
}

void CquorvelDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_PATH, m_pathEdit);
    DDX_Control(dx, IDC_CONVERT, m_convertButton);
    DDX_Control(dx, IDC_STATUS, m_status);
}

BEGIN_MESSAGE_MAP(CquorvelDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DROPFILES()
    ON_EN_CHANGE(IDC_PATH, OnPathChanged)
    ON_BN_CLICKED(IDC_CONVERT, OnConvert)
    ON_MESSAGE(CPathCheck::kAnswerMessage, OnPathChecked)
    ON_MESSAGE(CToolLaunch::kToolMissingMessage, OnToolMissing)
    ON_MESSAGE(CToolLaunch::kEndedMessage, OnLaunchEnded)
END_MESSAGE_MAP()

BOOL CquorvelDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    AppendAboutToSystemMenu();
    SetIcon(m_appIcon, TRUE);
    SetIcon(m_appIcon, FALSE);
    m_pathEdit.EnableFileBrowseButton(L"PDF", L"PDF files|*.pdf||", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    AcceptDroppedFiles();
    return TRUE;
}

void CquorvelDlg::AppendAboutToSystemMenu()
{
    HMENU menu = GetSystemMenu(FALSE);
    if (!menu)
        return;
    CString text;
    text.LoadString(IDS_ABOUT_MENU);
    if (text.IsEmpty())
        return;
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, IDM_ABOUT, text.c_str());
}

void CquorvelDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    if ((id & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    CDialogEx::OnSysCommand(id, lParam);
}

// Minimized, the window shows the application icon in the middle of its client area.
void CquorvelDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int iconWidth = ::GetSystemMetrics(SM_CXICON);
    int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - iconWidth + 1) / 2;
    int y = (rect.bottom - rect.top - iconHeight + 1) / 2;
    ::DrawIcon(dc, x, y, m_appIcon);
}

HCURSOR CquorvelDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_appIcon);
}

// A path on the network is answered later (OnPathChecked); Convert waits for it disabled.
void CquorvelDlg::OnPathChanged()
{
    m_pathEdit.GetWindowText(m_path);
    m_convertButton.EnableWindow(m_pathCheck.Ask(m_hWnd, m_path) == CPathCheck::Answer::Yes);
    ShowStatus();
}

LRESULT CquorvelDlg::OnPathChecked(WPARAM wParam, LPARAM lParam)
{
    bool exists = false;
    if (m_pathCheck.TakeAnswer(m_hWnd, wParam, lParam, exists))
        m_convertButton.EnableWindow(exists);
    ShowStatus();
    return 0;
}

// The path is made full here, against the current folder of the click; all that
// can reach a share (the tool beside the program, the item's folder, the start)
// happens on the launch's thread.
void CquorvelDlg::OnConvert()
{
    m_launch.Start(m_hWnd, m_toolPath, m_path, paths::FullPath(m_path));
    ShowStatus();
}

LRESULT CquorvelDlg::OnToolMissing(WPARAM, LPARAM)
{
    AfxMessageBox(conversion::kMissingToolMessage, MB_OK);
    return 0;
}

LRESULT CquorvelDlg::OnLaunchEnded(WPARAM, LPARAM)
{
    ShowStatus();
    return 0;
}

// What the window waits for, beside Convert: a start of the tool, else a look at
// the path; nothing when it waits for nothing.
void CquorvelDlg::ShowStatus()
{
    UINT id = m_launch.Busy() ? IDS_STARTING : m_pathCheck.Pending() ? IDS_LOOKING : 0;
    CString text;
    if (id)
        text.LoadString(id);
    CString shown;
    m_status.GetWindowText(shown);
    if (text != shown)
        m_status.SetWindowText(text.c_str());
}

// Files dropped anywhere on the window arrive here: the children do not take them
// themselves. The style is set directly, so that the shell is loaded only for a drop.
void CquorvelDlg::AcceptDroppedFiles()
{
    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, style | WS_EX_ACCEPTFILES);
}

// The first dropped file goes into the field as if typed, so Convert follows the usual rule.
void CquorvelDlg::OnDropFiles(HDROP drop)
{
    UINT length = lazy::DragQueryFileW(drop, 0, nullptr, 0);
    CString path;
    wchar_t* buffer = length ? path.GetBuffer(length) : nullptr;
    if (buffer) {
        UINT copied = lazy::DragQueryFileW(drop, 0, buffer, length + 1);
        path.ReleaseBuffer(copied <= length ? copied : 0);
    }
    lazy::DragFinish(drop);
    if (path.IsEmpty())
        return;
    m_pathEdit.SetWindowText(path.c_str());
}
