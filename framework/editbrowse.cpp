#include "editbrowse.h"

#include <commdlg.h>
#include <cstring>
#include <cwchar>

#include "dialog.h"
#include "lazy.h"
#include "paths.h"
#include "visualmanager.h"
#include "winapp.h"

namespace {

const wchar_t kClassName[] = L"MfcEditBrowse";

// A device context of the whole window, released on scope exit.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetWindowDC(hwnd)) {}
    ~WindowDC() { if (m_dc) ::ReleaseDC(m_hwnd, m_dc); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    operator HDC() const { return m_dc; }
private:
    HWND m_hwnd;
    HDC m_dc;
};

// A pen or brush made for one drawing, selected while it lives.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_object(object), m_old(::SelectObject(dc, object)) {}
    ~SelectedObject() { ::SelectObject(m_dc, m_old); ::DeleteObject(m_object); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_old;
};

void FillShape(HDC dc, const POINT* points, int count, int x, int y, COLORREF fill, COLORREF outline)
{
    POINT placed[8];
    for (int i = 0; i < count && i < 8; ++i)
        placed[i] = {x + points[i].x, y + points[i].y};
    SelectedObject pen(dc, ::CreatePen(PS_SOLID, 1, outline));
    SelectedObject brush(dc, ::CreateSolidBrush(fill));
    ::Polygon(dc, placed, count);
}

// The open folder, drawn for each size it is shown at, so that no size is a
// blurred stretch of another: the back with its tab, and the opened front.
struct FolderPicture {
    int size;
    POINT back[6];
    POINT front[4];
};

const FolderPicture kFolders[] = {
    {16, {{1, 3}, {6, 3}, {7, 4}, {13, 4}, {13, 13}, {1, 13}}, {{4, 7}, {15, 7}, {12, 13}, {1, 13}}},
    {24, {{1, 4}, {9, 4}, {11, 6}, {20, 6}, {20, 20}, {1, 20}}, {{6, 10}, {23, 10}, {18, 20}, {1, 20}}},
    {32, {{2, 5}, {12, 5}, {15, 8}, {27, 8}, {27, 27}, {2, 27}}, {{8, 14}, {31, 14}, {25, 27}, {2, 27}}},
};

const FolderPicture& FolderFor(int size)
{
    const FolderPicture* chosen = &kFolders[0];
    for (const FolderPicture& picture : kFolders)
        if (picture.size <= size)
            chosen = &picture;
    return *chosen;
}

// The picture of `size` pixels square with its top-left corner at (x, y).
void DrawOpenFolder(HDC dc, int x, int y, int size)
{
    const FolderPicture& picture = FolderFor(size);
    const COLORREF outline = RGB(128, 96, 24);
    FillShape(dc, picture.back, 6, x, y, RGB(222, 172, 58), outline);
    FillShape(dc, picture.front, 4, x, y, RGB(252, 214, 100), outline);
}

int SystemDpi()
{
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The height of one line of text in the control's font.
int LineHeight(HWND hwnd)
{
    HDC dc = ::GetDC(hwnd);
    if (!dc)
        return 0;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    return metrics.tmHeight;
}

}  // namespace

namespace editbrowse {

bool CountsAsEmpty(const CString& text)
{
    CString name = paths::FileName(text);
    size_t dot = name.ReverseFind(L'.');
    if (dot != CString::npos)
        name.Truncate(dot);
    for (size_t i = 0; i < name.GetLength(); ++i)
        if (!std::wcschr(L" \t\r\n", name[i]))
            return false;
    return true;
}

bool HasInvalidFileNameChars(const CString& text)
{
    return text.FindOneOf(L"*?<>|") != CString::npos;
}

CString FilterForDialog(const CString& filter)
{
    CString result;
    for (size_t i = 0; i < filter.GetLength(); ++i)
        result += filter[i] == L'|' ? L'\0' : filter[i];
    return result;
}

}  // namespace editbrowse

BOOL CMFCEditBrowseCtrl::RegisterWindowClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExW(AfxGetInstanceHandle(), kClassName, &wc))
        return TRUE;
    // A superclass of the edit: same procedure and data, only the name differs.
    if (!::GetClassInfoExW(nullptr, L"Edit", &wc))
        return FALSE;
    wc.cbSize = sizeof wc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
}

void CMFCEditBrowseCtrl::EnableFileBrowseButton(LPCWSTR defaultExt, LPCWSTR filter, DWORD flags)
{
    m_mode = Mode::File;
    m_defaultExt = defaultExt ? defaultExt : L"";
    m_filter = filter ? filter : L"";
    m_flags = flags;
    Refit();
}

// The setup text is "<MFCEditBrowse_Mode>N</MFCEditBrowse_Mode>"; mode 1 browses for files.
void CMFCEditBrowseCtrl::ApplyInitData(const char* data, size_t size)
{
    static const char kTag[] = "<MFCEditBrowse_Mode>";
    const size_t tagLength = sizeof kTag - 1;
    if (!data || size <= tagLength || std::memcmp(data, kTag, tagLength) != 0)
        return;
    char mode = data[tagLength];
    if (mode == '1')
        EnableFileBrowseButton(L"", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    else if (mode == '0') {
        m_mode = Mode::None;
        Refit();
    }
}

void CMFCEditBrowseCtrl::Refit()
{
    m_dpi = SystemDpi();
    if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The largest picture drawn that fits the 16 pixels scaled: 16 at 96 dpi, 24 at 144, 32 at 192.
int CMFCEditBrowseCtrl::PictureSize() const
{
    return FolderFor(::MulDiv(kPictureSize, m_dpi, 96)).size;
}

// The larger of 20 and the picture's width plus 8, in pixels at 96 dpi, scaled.
int CMFCEditBrowseCtrl::ButtonWidth() const
{
    if (m_mode == Mode::None)
        return 0;
    int width = kPictureSize + 8 > 20 ? kPictureSize + 8 : 20;
    return ::MulDiv(width, m_dpi, 96);
}

// Inside the border, at the right end, from the top of the border to its bottom.
RECT CMFCEditBrowseCtrl::ButtonRectOnScreen() const
{
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    int right = window.right - m_border.right;
    return {right - ButtonWidth(), window.top + m_border.top, right, window.bottom - m_border.bottom};
}

bool CMFCEditBrowseCtrl::IsInTextMargins(POINT screenPoint) const
{
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    RECT inside{window.left + m_border.left, window.top + m_border.top, window.right - m_border.right,
                window.bottom - m_border.bottom};
    return ::PtInRect(&inside, screenPoint) != FALSE;
}

bool CMFCEditBrowseCtrl::IsOverButton(POINT screenPoint) const
{
    RECT button = ButtonRectOnScreen();
    return m_mode != Mode::None && ::PtInRect(&button, screenPoint);
}

void CMFCEditBrowseCtrl::SetButtonState(bool pressed, bool hot)
{
    if (pressed == m_pressed && hot == m_hot)
        return;
    m_pressed = pressed;
    m_hot = hot;
    DrawButton();
}

void CMFCEditBrowseCtrl::DrawButton()
{
    if (m_mode == Mode::None || !m_hWnd)
        return;
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    RECT button = ButtonRectOnScreen();
    ::OffsetRect(&button, -window.left, -window.top);
    WindowDC dc(m_hWnd);
    if (!dc)
        return;
    CMFCVisualManager::GetInstance()->OnDrawBrowseButton(dc, button, m_hWnd, m_pressed, m_hot);
    int shift = m_pressed ? 1 : 0;
    int size = PictureSize();
    int x = button.left + (button.right - button.left - size) / 2 + shift;
    int y = button.top + (button.bottom - button.top - size) / 2 + shift;
    DrawOpenFolder(dc, x, y, size);
}

// The bands above and below the line of text belong to the frame: they take the
// field's own background.
void CMFCEditBrowseCtrl::PaintTextMargins()
{
    RECT window{}, client{};
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ::OffsetRect(&client, -window.left, -window.top);
    int left = m_border.left, right = window.right - window.left - m_border.right - ButtonWidth();
    RECT above{left, m_border.top, right, client.top};
    RECT below{left, client.bottom, right, window.bottom - window.top - m_border.bottom};
    WindowDC dc(m_hWnd);
    if (!dc)
        return;
    bool editable = ::IsWindowEnabled(m_hWnd) && !(::GetWindowLongW(m_hWnd, GWL_STYLE) & ES_READONLY);
    HWND parent = ::GetParent(m_hWnd);
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(parent, editable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(static_cast<HDC>(dc)),
                                                         reinterpret_cast<LPARAM>(m_hWnd)));
    if (!brush)
        brush = ::GetSysColorBrush(editable ? COLOR_WINDOW : COLOR_BTNFACE);
    if (above.bottom > above.top)
        ::FillRect(dc, &above, brush);
    if (below.bottom > below.top)
        ::FillRect(dc, &below, brush);
}

// Takes the border that the edit keeps for itself, then the button at the right and,
// above and below, what the line of text does not need, so that the text sits in
// the middle of the field at any size.
void CMFCEditBrowseCtrl::OnNcCalcSize(RECT* client)
{
    RECT outer = *client;
    DefWindowProc(WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(client));
    m_border = {client->left - outer.left, client->top - outer.top, outer.right - client->right,
                outer.bottom - client->bottom};
    client->right -= ButtonWidth();
    if (client->right < client->left)
        client->right = client->left;
    int spare = (client->bottom - client->top) - LineHeight(m_hWnd);
    if (spare > 1) {
        client->top += spare / 2;
        client->bottom -= spare - spare / 2;
    }
}

void CMFCEditBrowseCtrl::OnNcLButtonDown()
{
    ::SetFocus(m_hWnd);
    ::SetCapture(m_hWnd);
    m_captured = true;
    SetButtonState(true, true);
}

void CMFCEditBrowseCtrl::OnMouseMoveWhileCaptured(POINT clientPoint)
{
    ::ClientToScreen(m_hWnd, &clientPoint);
    bool over = IsOverButton(clientPoint);
    SetButtonState(over, over);
}

void CMFCEditBrowseCtrl::OnLButtonUpWhileCaptured(POINT clientPoint)
{
    ::ClientToScreen(m_hWnd, &clientPoint);
    bool over = IsOverButton(clientPoint);
    ::ReleaseCapture();
    SetButtonState(false, over);
    if (over)
        OnBrowse();
}

void CMFCEditBrowseCtrl::OnNcMouseMove(POINT screenPoint)
{
    bool over = IsOverButton(screenPoint);
    if (over && !m_hot) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_NONCLIENT, m_hWnd, 0};
        ::TrackMouseEvent(&track);
    }
    SetButtonState(m_pressed, over);
}

// Alt+Down or Alt+Right. With Alt held the keys arrive as WM_SYSKEYDOWN, whose
// context bit says so even when the keyboard state was not updated for this thread.
bool CMFCEditBrowseCtrl::IsBrowseKey(UINT msg, WPARAM key, LPARAM lParam) const
{
    bool altDown = (msg == WM_SYSKEYDOWN && (lParam & (1 << 29))) || ::GetKeyState(VK_MENU) < 0;
    return m_mode != Mode::None && (key == VK_DOWN || key == VK_RIGHT) && altDown;
}

LRESULT CMFCEditBrowseCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Screen coordinates for the non-client mouse messages, client ones for the others.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (msg) {
    case kInitMessage:
        // Any program can send or post this number: only the dialog's own data is read.
        if (m_hWnd && m_hWnd == CDialogEx::ControlBeingSetUp())
            ApplyInitData(reinterpret_cast<const char*>(lParam), static_cast<size_t>(wParam));
        return 0;
    case WM_NCCALCSIZE:
        // Both forms of the message start with the rectangle that becomes the client area.
        OnNcCalcSize(reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_NCPAINT: {
        LRESULT result = DefWindowProc(msg, wParam, lParam);
        PaintTextMargins();
        DrawButton();
        return result;
    }
    case WM_SETFONT: {
        LRESULT result = DefWindowProc(msg, wParam, lParam);
        Refit();
        return result;
    }
    case WM_NCHITTEST:
        if (IsOverButton(point))
            return HTBORDER;
        if (IsInTextMargins(point))
            return HTCLIENT;
        break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (IsOverButton(point)) {
            OnNcLButtonDown();
            return 0;
        }
        break;
    case WM_NCMOUSEMOVE:
        OnNcMouseMove(point);
        break;
    case WM_NCMOUSELEAVE:
        SetButtonState(m_pressed, false);
        break;
    case WM_MOUSEMOVE:
        if (m_captured) {
            OnMouseMoveWhileCaptured(point);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_captured) {
            m_captured = false;
            OnLButtonUpWhileCaptured(point);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        if (m_captured) {
            m_captured = false;
            SetButtonState(false, false);
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (IsBrowseKey(msg, wParam, lParam)) {
            OnBrowse();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProc(msg, wParam, lParam);
}

void CMFCEditBrowseCtrl::OnBrowse()
{
    if (m_mode == Mode::File)
        BrowseForFile();
    ::SetFocus(m_hWnd);
}

CString CMFCEditBrowseCtrl::InitialFolder(const CString& folder)
{
    if (folder.IsEmpty() || paths::IsOnNetwork(folder) || !paths::IsFolder(folder))
        return CString();
    return paths::FullPath(folder);
}

void CMFCEditBrowseCtrl::BrowseForFile()
{
    CString text;
    GetWindowText(text);
    if (editbrowse::CountsAsEmpty(text))
        text.Empty();
    if (editbrowse::HasInvalidFileNameChars(text)) {
        AfxMessageBox((text + L"\n" + L"Incorrect filename.").c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    size_t nameStart = paths::NameStart(text);
    CString name = text.Mid(nameStart);
    CString initialDir = InitialFolder(text.Left(nameStart));

    // Room for the longest path the system knows, so that no choice is cut short.
    const DWORD kMaxChosen = 32768;
    CString chosen = name;
    wchar_t* file = chosen.GetBuffer(kMaxChosen);
    if (!file)
        return;
    CString filter = editbrowse::FilterForDialog(m_filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
    ofn.lpstrFilter = filter.IsEmpty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kMaxChosen;
    ofn.lpstrInitialDir = initialDir.IsEmpty() ? nullptr : initialDir.c_str();
    ofn.lpstrDefExt = m_defaultExt.IsEmpty() ? nullptr : m_defaultExt.c_str();
    ofn.Flags = m_flags | OFN_EXPLORER;
    BOOL confirmed = lazy::GetOpenFileNameW(&ofn);
    chosen.ReleaseBuffer(confirmed ? std::wcslen(file) : 0);
    if (!confirmed)
        return;
    // Without OFN_NOCHANGEDIR the current folder follows the choice; not every
    // dialog implementation moves it when a full path is typed, so make sure, but
    // without a call that can reach a share when the dialog has moved it already.
    if (!(ofn.Flags & OFN_NOCHANGEDIR) && ofn.nFileOffset > 0 && ofn.nFileOffset < chosen.GetLength()) {
        CString chosenFolder = chosen.Left(ofn.nFileOffset);
        if (!paths::IsCurrentFolder(chosenFolder))
            ::SetCurrentDirectoryW(chosenFolder.c_str());
    }
    // Compared exactly: a change of letter case is a change.
    if (text != chosen)
        SetWindowText(chosen.c_str());
}
