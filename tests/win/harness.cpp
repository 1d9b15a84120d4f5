/*
 * Drives a windowed program from outside its process and supplies the files, text conversions and
 * measurements such tests need. Gui starts the executable and polls until its main dialog shows;
 * the searches for further windows and the waits for exit then work from the process and thread
 * ids it stored. Controls are read and set by window messages with a time limit, so a hung program
 * delays a test rather than blocking it. DialogUnits builds a hidden dialog from the program's own
 * template, to turn template coordinates into the pixels expected on screen.
 */
#include "harness.h"

#include <cstring>
#include <cstdio>
#include <cwchar>

#include "test_paths.h"

namespace harness {

std::wstring Dist64() { return QUORVEL_DIST_ROOT L"\\win64"; }
std::wstring Dist32() { return QUORVEL_DIST_ROOT L"\\win32"; }
// Picks the build whose pointer size matches this test binary's.
std::wstring Dist() { return sizeof(void*) == 4 ? Dist32() : Dist64(); }
std::wstring TestBinaries() { return QUORVEL_TEST_BINARIES; }
std::wstring CorpusFolder() { return QUORVEL_CORPUS; }

namespace {

// Works depth first, because RemoveDirectoryW removes only an empty folder. Failures are ignored,
// so a file still held open leaves its folders behind.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same folder or climb to its
            // parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else {
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // The process id keeps parallel runs apart and the shared counter keeps objects within one run
    // apart. A folder left by an earlier process with the same id makes creation fail, and the
    // next number is tried: qv-1234-1, then qv-1234-2.
    for (;;) {
        m_path = std::wstring(base) + L"qv-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        if (::CreateDirectoryW(m_path.c_str(), nullptr))
            break;
    }
}

TempDir::~TempDir()
{
    RemoveTree(L"\\\\?\\" + m_path);  // the long form reaches folders of any depth
}

// Replaces any existing content. A file that cannot be opened is skipped silently, so a caller
// notices only by reading it back.
void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string ReadFileBytes(const std::wstring& path)
{
    // Sharing read, write and delete lets this open a file that another process still has open for
    // writing. A missing file and an empty one both give an empty string; Exists tells them apart.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolder(const std::wstring& path)
{
    ::CreateDirectoryW(path.c_str(), nullptr);
}

void CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name)
{
    // A path without a backslash is used whole, since npos + 1 wraps to 0. An existing target is
    // overwritten.
    std::wstring target = name.empty() ? from.substr(from.find_last_of(L'\\') + 1) : name;
    ::CopyFileW(from.c_str(), (folder + L"\\" + target).c_str(), FALSE);
}

std::string Utf8(const std::wstring& text)
{
    // Passing the length instead of -1 leaves the terminator out of the count and keeps embedded
    // nulls. Empty text gives size 0 and so an empty result.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
// Time spent inside the condition counts too, and can carry the wait past the limit.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        if (condition())
            return true;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is still
        // 32 ms.
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(50);
    }
}

std::wstring GetText(HWND hwnd)
{
    // Holds at most 4095 characters and the terminator; longer text is cut. Zeroed first, so a
    // window that does not answer within five seconds reads as empty.
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
    return buffer;
}

void SetText(HWND hwnd, const std::wstring& text)
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, &result);
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[256] = {};
    ::GetClassNameW(hwnd, name, 256);
    return name;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> found;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        found.push_back(child);
    return found;
}

RECT RectIn(HWND hwnd, HWND reference)
{
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    ::MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

Gui::Gui(const std::wstring& exe, const std::wstring& workingFolder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Quoted so that a path with spaces stays one argument. CreateProcessW may write to its
    // command line, hence the mutable string.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.c_str(), &startup, &m_info)) {
        fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), ::GetLastError());
        return;
    }
    WaitFor([&] {
        for (HWND hwnd : TopLevelWindows())
            if (ClassOf(hwnd) == L"#32770" && !::GetWindow(hwnd, GW_OWNER)) {
                m_main = hwnd;
                return true;
            }
        return false;
    }, 30000);
}

Gui::~Gui()
{
    if (!m_info.hProcess)
        return;
    if (Running()) {
        ::TerminateProcess(m_info.hProcess, 99);
        ::WaitForSingleObject(m_info.hProcess, 10000);
    }
    ::CloseHandle(m_info.hThread);
    ::CloseHandle(m_info.hProcess);
}

namespace {

struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

// A named CALLBACK, not a lambda: the i686 build calls it as stdcall.
BOOL CALLBACK CollectVisibleWindowOf(HWND hwnd, LPARAM param)
{
    // EnumWindows goes on only while the callback returns TRUE, so windows of other processes are
    // skipped without ending the search.
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && ::IsWindowVisible(hwnd))
        search->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<HWND> Gui::TopLevelWindows() const
{
    WindowSearch search{m_info.dwProcessId, {}};
    ::EnumWindows(CollectVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Gui::WaitForWindow(const std::wstring& caption, DWORD timeoutMs) const
{
    HWND found = nullptr;
    WaitFor([&] {
        // The main window is excluded because a message box may carry the same caption.
        for (HWND hwnd : TopLevelWindows())
            if (hwnd != m_main && GetText(hwnd) == caption) {
                found = hwnd;
                return true;
            }
        return false;
    }, timeoutMs);
    return found;
}

bool Gui::WaitForExit(DWORD timeoutMs) const
{
    return m_info.hProcess && ::WaitForSingleObject(m_info.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

bool Gui::Running() const
{
    // A zero wait only polls: a process handle is signalled once the process has ended, so a
    // timeout means it is still running.
    return m_info.hProcess && ::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

HWND Gui::Focus() const
{
    // GetFocus sees only the calling thread's focus; this asks about the program's first thread.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(m_info.dwThreadId, &info);
    return info.hwndFocus;
}

MessageBoxContent ReadMessageBox(HWND box)
{
    MessageBoxContent content;
    content.caption = GetText(box);
    for (HWND child : Children(box)) {
        LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (ClassOf(child) != L"Static")
            continue;
        // The static type is a value in the low style bits, not a flag, so it is masked before
        // comparing. If several text controls are filled, the last one wins.
        if ((style & SS_TYPEMASK) == SS_ICON) {
            if (::IsWindowVisible(child) && ::SendMessageW(child, STM_GETICON, 0, 0))
                content.hasIcon = true;
        } else if (!GetText(child).empty()) {
            content.text = GetText(child);
        }
    }
    return content;
}

namespace {

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG;
}

}  // namespace

DialogUnits::DialogUnits(const std::wstring& exe, WORD templateId)
{
    // Loaded as data, so none of its code runs and its bitness need not match the test's.
    HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC info = module ? ::FindResourceW(module, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5)) : nullptr;
    if (!info)
        return;
    auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, info)));
    // Copied because the resource lives in the module's mapping, which is freed next, and because
    // the style has to be changed.
    std::string copy(reinterpret_cast<const char*>(bytes), ::SizeofResource(module, info));
    ::FreeLibrary(module);
    // An extended template keeps its style at offset 12; the copy stays hidden.
    DWORD style;
    std::memcpy(&style, &copy[12], 4);
    style &= ~WS_VISIBLE;
    std::memcpy(&copy[12], &style, 4);
    // Any class will do for measuring; the template names the program's own.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Dialog creation fails on an unregistered control class. The standard edit class is
    // registered under this name once; later objects in the same process find it there.
    if (!::GetClassInfoExW(::GetModuleHandleW(nullptr), L"MfcEditBrowse", &wc)) {
        ::GetClassInfoExW(nullptr, L"Edit", &wc);
        wc.cbSize = sizeof wc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MfcEditBrowse";
        ::RegisterClassExW(&wc);
    }
    m_dialog = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                            reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr,
                                            PassiveDialogProc, 0);
}

DialogUnits::~DialogUnits()
{
    if (m_dialog)
        ::DestroyWindow(m_dialog);
}

RECT DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    // Position and size are converted apart, as dialog creation does, so rounding matches.
    RECT origin{x, y, cx, cy};
    ::MapDialogRect(m_dialog, &origin);
    // Adding after conversion matters: with a horizontal base unit of 6 pixels, x = 1 and cx = 1
    // each round from 1.5 to 2, putting the right edge at 4, while converting their sum would give
    // 3.
    return {origin.left, origin.top, origin.left + origin.right, origin.top + origin.bottom};
}

}  // namespace harness
