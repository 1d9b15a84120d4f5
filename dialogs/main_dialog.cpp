#include "main_dialog.h"

#include "about_dialog.h"
#include "conversion.h"
#include "lazy.h"
#include "paths.h"
#include "resource.h"

CquorvelDlg::CquorvelDlg(CWnd* parent)
    : CDialogEx(IDD_MAIN, parent),
      m_appIcon(::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_APP)))
{
    CMFCEditBrowseCtrl::RegisterWindowClass();
}

void CquorvelDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_PATH, m_pathEdit);
    DDX_Control(dx, IDC_CONVERT, m_convertButton);
}

BEGIN_MESSAGE_MAP(CquorvelDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DROPFILES()
    ON_EN_CHANGE(IDC_PATH, OnPathChanged)
    ON_BN_CLICKED(IDC_CONVERT, OnConvert)
    ON_MESSAGE(CPathCheck::kAnswerMessage, OnPathChecked)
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
}

LRESULT CquorvelDlg::OnPathChecked(WPARAM wParam, LPARAM lParam)
{
    bool exists = false;
    if (m_pathCheck.TakeAnswer(m_hWnd, wParam, lParam, exists))
        m_convertButton.EnableWindow(exists);
    return 0;
}

// The tool runs in the folder that holds the named item, so that it reads that very
// item even when the field holds a path into another folder; "output.pdf" lands there too.
// The name and folder come from the full path, as the system reads "x.pdf\." or "sub\..".
// A folder too long to be a working folder, or one gone since the path was typed, is
// named in the parameters instead: the tool then runs nowhere else, and says what is missing.
void CquorvelDlg::OnConvert()
{
    CString tool = conversion::ToolPathBeside(paths::ModulePath());
    if (!paths::Exists(tool)) {
        AfxMessageBox(conversion::kMissingToolMessage, MB_OK);
        return;
    }
    CString fullPath = paths::FullPath(m_path);
    CString folder = paths::ContainingFolder(fullPath);
    bool runsThere = folder.IsEmpty() || (paths::FitsAsWorkingFolder(folder) && paths::IsFolder(folder));
    CString parameters = folder.IsEmpty() ? conversion::ToolParameters(m_path)
                         : runsThere      ? conversion::ToolParameters(fullPath)
                                          : conversion::WholePathToolParameters(fullPath);
    const wchar_t* workingFolder = runsThere && !folder.IsEmpty() ? folder.c_str() : nullptr;
    lazy::ShellExecuteW(nullptr, L"open", tool.c_str(), parameters.c_str(), workingFolder, SW_SHOWNORMAL);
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
