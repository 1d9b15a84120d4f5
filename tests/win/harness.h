// Helpers for the window tests: temporary folders, files, the program under test
// as a separate process, and reading another process's windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

// Where the built programs are (from the build, see test_paths.h.in).
std::wstring Dist64();
std::wstring Dist32();
// The build this test program belongs to: the i686 tests drive the i686 programs.
std::wstring Dist();
std::wstring TestBinaries();
std::wstring CorpusFolder();

// A fresh folder under the temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
private:
    std::wstring m_path;
};

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
void MakeFolder(const std::wstring& path);
void CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name = L"");
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

// Polls until the condition holds or the time runs out.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 15000);

std::wstring GetText(HWND hwnd);
void SetText(HWND hwnd, const std::wstring& text);
std::wstring ClassOf(HWND hwnd);
std::vector<HWND> Children(HWND parent);
// A rectangle in the client coordinates of another window.
RECT RectIn(HWND hwnd, HWND reference);

// quorvel-gui.exe, copied into its own folder with what the test puts beside it,
// running as a separate process until the object goes.
class Gui {
public:
    Gui(const std::wstring& exe, const std::wstring& workingFolder);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    HWND Main() const { return m_main; }
    HWND Edit() const { return ::GetDlgItem(m_main, 1000); }
    HWND Convert() const { return ::GetDlgItem(m_main, 1001); }
    DWORD ThreadId() const { return m_info.dwThreadId; }

    // A visible top-level window of this process, other than the main one, with this caption.
    HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs = 15000) const;
    std::vector<HWND> TopLevelWindows() const;
    bool WaitForExit(DWORD timeoutMs = 15000) const;
    bool Running() const;
    HWND Focus() const;

private:
    PROCESS_INFORMATION m_info{};
    HWND m_main = nullptr;
};

// The text of a standard message box and whether it shows an icon.
struct MessageBoxContent {
    std::wstring caption;
    std::wstring text;
    bool hasIcon = false;
};
MessageBoxContent ReadMessageBox(HWND box);

// The program's template converted to pixels the way the program's window does it.
class DialogUnits {
public:
    DialogUnits(const std::wstring& exe, WORD templateId);
    ~DialogUnits();
    DialogUnits(const DialogUnits&) = delete;
    DialogUnits& operator=(const DialogUnits&) = delete;
    RECT ToPixels(int x, int y, int cx, int cy) const;
    // The template's control, as a plain window of its class in this process.
    HWND Item(int id) const { return ::GetDlgItem(m_dialog, id); }
    HWND Window() const { return m_dialog; }
private:
    HWND m_dialog = nullptr;
};

}  // namespace harness
