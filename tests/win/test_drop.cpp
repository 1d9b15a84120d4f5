// Files dropped on the main window, with drop handles made as the shell makes them.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>

#include "in_process.h"

using namespace harness;

namespace {

// A drop handle as the shell hands it over: a DROPFILES header, then the wide
// names one after another, each ended by a zero, and one more zero.
HDROP MakeDrop(const std::vector<std::wstring>& files)
{
    // The 1 is the extra zero that ends the list. A single name "ab" gives 1 + 3 = 4 characters,
    // or 8 bytes after the header.
    size_t chars = 1;
    for (const std::wstring& file : files)
        chars += file.size() + 1;
    // GHND zeroes the block, and the closing zero relies on that: the loop below writes only the
    // names with their own zeros.
    HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
    // An offset in bytes from the start of the block, not a pointer.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(header + 1);
    for (const std::wstring& file : files) {
        std::memcpy(names, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
        names += file.size() + 1;
    }
    ::GlobalUnlock(memory);
    // Not freed here: by the shell's convention the window that takes the drop releases the handle
    // with DragFinish.
    return static_cast<HDROP>(memory);
}

std::wstring DeepFolder(const std::wstring& base)
{
    std::wstring folder = base;
    while (folder.size() < MAX_PATH + 20) {
        folder += L"\\a-folder-deep-down-" + std::to_wstring(folder.size());
        ::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    return folder;
}

}  // namespace

TEST(Drop, TheFirstDroppedFileFillsTheFieldAndConvertFollowsTheUsualRule)
{
    TempDir temp;
    std::wstring pdf = temp / L"dropped file.pdf", other = temp / L"other.pdf";
    std::wstring deep = DeepFolder(temp.Path()) + L"\\deep.pdf";
    WriteFileBytes(pdf, "%PDF-1.4\n");
    WriteFileBytes(other, "%PDF-1.4\n");
    WriteFileBytes(L"\\\\?\\" + deep, "%PDF-1.4\n");

    InProcessDialog dialog(Dist() + L"\\quorvel-gui.exe");
    ASSERT_TRUE(dialog.Hwnd());
    EXPECT_TRUE(::GetWindowLongW(dialog.Hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the window takes no drops";
    HWND edit = ::GetDlgItem(dialog.Hwnd(), 1000), convert = ::GetDlgItem(dialog.Hwnd(), 1001);
    struct Case {
        const char* name;
        std::vector<std::wstring> files;
        std::wstring text;
        bool enabled;
    } cases[] = {
        {"one PDF", {pdf}, pdf, true},
        {"a missing file", {temp / L"gone.pdf"}, temp / L"gone.pdf", false},
        {"several files: the first", {other, pdf}, other, true},
        {"a path longer than MAX_PATH", {deep}, deep, true},
        {"a folder, like a typed one", {temp.Path()}, temp.Path(), true},
    };
    // One window takes all the drops in turn, so each must replace the text before it, and Convert
    // has to go on, off and on again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::SendMessageW(dialog.Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.files)), 0);
        EXPECT_EQ(Utf8(GetText(edit)), Utf8(c.text));
        EXPECT_EQ(::IsWindowEnabled(convert) != FALSE, c.enabled);
    }
}
