#include "editbrowse.h"

#include <commdlg.h>
#include <cstring>
#include <cwchar>

#include "lazy.h"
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

void FillShape(HDC dc, const POINT* points, int count, COLORREF fill, COLORREF outline)
{
    SelectedObject pen(dc, ::CreatePen(PS_SOLID, 1, outline));
    SelectedObject brush(dc, ::CreateSolidBrush(fill));
    ::Polygon(dc, points, count);
}

// The 16 x 16 open folder, with its top-left corner at (x, y).
void DrawOpenFolder(HDC dc, int x, int y)
{
    const COLORREF outline = RGB(128, 96, 24);
    POINT back[] = {{x + 1, y + 3}, {x + 6, y + 3}, {x + 7, y + 4}, {x + 13, y + 4}, {x + 13, y + 13}, {x + 1, y + 13}};
    POINT front[] = {{x + 4, y + 7}, {x + 15, y + 7}, {x + 12, y + 13}, {x + 1, y + 13}};
    FillShape(dc, back, 6, RGB(222, 172, 58), outline);
    FillShape(dc, front, 4, RGB(252, 214, 100), outline);
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/' || c == L':';
}

size_t NameStart(const CString& text)
{
    size_t pos = text.GetLength();
    while (pos > 0 && !IsSeparator(text[pos - 1]))
        --pos;
    return pos;
}

bool IsExistingFolder(const CString& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace editbrowse {

bool CountsAsEmpty(const CString& text)
{
    CString name = text.Mid(NameStart(text));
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
    if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CMFCEditBrowseCtrl::ButtonWidth() const
{
    if (m_mode == Mode::None)
        return 0;
    int width = kPictureSize + 8;
    return width > 20 ? width : 20;
}

RECT CMFCEditBrowseCtrl::ButtonRectOnScreen() const
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    return {origin.x + client.right, origin.y, origin.x + client.right + ButtonWidth(), origin.y + client.bottom};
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
    int x = button.left + (button.right - button.left - kPictureSize) / 2 + shift;
    int y = button.top + (button.bottom - button.top - kPictureSize) / 2 + shift;
    DrawOpenFolder(dc, x, y);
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
        ApplyInitData(reinterpret_cast<const char*>(lParam), static_cast<size_t>(wParam));
        return 0;
    case WM_NCCALCSIZE: {
        LRESULT result = DefWindowProc(msg, wParam, lParam);
        // Both forms of the message start with the rectangle that becomes the client area.
        RECT* client = reinterpret_cast<RECT*>(lParam);
        client->right -= ButtonWidth();
        if (client->right < client->left)
            client->right = client->left;
        return result;
    }
    case WM_NCPAINT: {
        LRESULT result = DefWindowProc(msg, wParam, lParam);
        DrawButton();
        return result;
    }
    case WM_NCHITTEST:
        if (IsOverButton(point))
            return HTBORDER;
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
    size_t nameStart = NameStart(text);
    CString folder = text.Left(nameStart);
    CString name = text.Mid(nameStart);
    CString initialDir = !folder.IsEmpty() && IsExistingFolder(folder) ? AfxFullPath(folder) : CString();

    wchar_t file[MAX_PATH] = {};
    if (name.GetLength() < MAX_PATH)
        std::wmemcpy(file, name.c_str(), name.GetLength());
    CString filter = editbrowse::FilterForDialog(m_filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
    ofn.lpstrFilter = filter.IsEmpty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = initialDir.IsEmpty() ? nullptr : initialDir.c_str();
    ofn.lpstrDefExt = m_defaultExt.IsEmpty() ? nullptr : m_defaultExt.c_str();
    ofn.Flags = m_flags | OFN_EXPLORER;
    if (!lazy::GetOpenFileNameW(&ofn))
        return;
    // Without OFN_NOCHANGEDIR the current folder follows the choice; not every
    // dialog implementation moves it when a full path is typed, so make sure.
    if (!(ofn.Flags & OFN_NOCHANGEDIR) && ofn.nFileOffset > 0 && ofn.nFileOffset < MAX_PATH) {
        CString folder(file, ofn.nFileOffset);
        ::SetCurrentDirectoryW(folder.c_str());
    }
    // Compared exactly: a change of letter case is a change.
    if (text != CString(file))
        SetWindowText(file);
}
