// The class layer's program-wide message box, checked in-process where the icon a
// box shows can be compared with the system's own icons.
#include <gtest/gtest.h>

#include <thread>

#include "framework.h"
#include "harness.h"

using namespace harness;

namespace {

struct Shown {
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
};

// A named CALLBACK, not a lambda: the i686 build calls it as stdcall.
BOOL CALLBACK TakeFirstWindow(HWND hwnd, LPARAM param)
{
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
}

// Shows the box on another thread, reads it, and closes it with its first button.
Shown ShowAndRead(const wchar_t* text, UINT type)
{
    Shown shown;
    DWORD threadId = 0;
    std::thread box([&] {
        threadId = ::GetCurrentThreadId();
        AfxMessageBox(text, type);
    });
    HWND found = nullptr;
    WaitFor([&] {
        HWND first = nullptr;
        ::EnumThreadWindows(threadId, TakeFirstWindow, reinterpret_cast<LPARAM>(&first));
        found = first && ::IsWindowVisible(first) ? first : nullptr;
        return found != nullptr;
    });
    if (found) {
        shown.caption = GetText(found);
        for (HWND child : Children(found)) {
            if (ClassOf(child) != L"Static")
                continue;
            if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                shown.icon = ::IsWindowVisible(child) ? reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0)) : nullptr;
            else if (!GetText(child).empty())
                shown.text = GetText(child);
        }
        ::PostMessageW(found, WM_COMMAND, IDOK, 0);
        ::PostMessageW(found, WM_CLOSE, 0, 0);
    }
    box.join();
    return shown;
}

}  // namespace

TEST(ProgramMessageBox, PlainBoxesGetTheWarningIconAndTheApplicationName)
{
    CWinApp app(L"quorvel-gui");
    HICON warning = ::LoadIconW(nullptr, IDI_WARNING);
    HICON information = ::LoadIconW(nullptr, IDI_INFORMATION);
    struct Case {
        const char* name;
        UINT type;
        HICON icon;
    } cases[] = {
        {"MB_OK alone", MB_OK, warning},
        {"an icon of its own", MB_OK | MB_ICONINFORMATION, information},
        {"other buttons", MB_OKCANCEL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown = ShowAndRead(L"Something happened.", c.type);
        EXPECT_EQ(Utf8(shown.caption), "quorvel-gui");
        EXPECT_EQ(Utf8(shown.text), "Something happened.");
        EXPECT_EQ(shown.icon, c.icon) << "warning " << warning << ", information " << information;
    }
}
