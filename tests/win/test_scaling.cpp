// What the window looks like at the system's dpi: the browse button and its
// picture, the field's text, and texts that fit their controls. The same tests
// run at 96, 144 and 192 dpi (each in a Wine prefix with that LogPixels value).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "harness.h"

using namespace harness;

namespace {

std::wstring GuiExe() { return Dist() + L"\\quorvel-gui.exe"; }

int SystemDpi()
{
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

std::string Describe(const RECT& r)
{
    std::ostringstream out;
    out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
    return out.str();
}

// Where on the screen pixels of one colour lie, within a rectangle of the screen.
RECT BoundsOfColour(const RECT& area, COLORREF colour)
{
    int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    RECT found{width, height, -1, -1};
    auto* pixels = static_cast<const DWORD*>(bits);
    DWORD wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[y * width + x] & 0xFFFFFF) == wanted) {
                found.left = std::min<LONG>(found.left, x), found.right = std::max<LONG>(found.right, x + 1);
                found.top = std::min<LONG>(found.top, y), found.bottom = std::max<LONG>(found.bottom, y + 1);
            }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (found.right < 0)
        return RECT{};
    ::OffsetRect(&found, area.left, area.top);
    return found;
}

class Scaling : public testing::Test {
protected:
    void SetUp() override
    {
        CopyInto(GuiExe(), m_temp.Path());
        m_gui = std::make_unique<Gui>(m_temp.Path() + L"\\quorvel-gui.exe", m_temp.Path());
        ASSERT_TRUE(m_gui->Main());
        ::SetForegroundWindow(m_gui->Main());
    }

    TempDir m_temp;
    std::unique_ptr<Gui> m_gui;
};

}  // namespace

// The button is the larger of 20 and the picture plus 8 pixels at 96 dpi, scaled;
// the picture is the one drawn for the size nearest below 16 pixels scaled.
TEST_F(Scaling, TheBrowseButtonAndItsPictureGrowWithTheDpi)
{
    int dpi = SystemDpi();
    SCOPED_TRACE("system dpi " + std::to_string(dpi));
    std::printf("system dpi %d\n", dpi);
    HWND edit = m_gui->Edit();
    RECT window{}, client{};
    ::GetWindowRect(edit, &window);
    ::GetClientRect(edit, &client);
    ::MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    DialogUnits units(GuiExe(), 102);
    RECT plainWindow{}, plainClient{};
    ::GetWindowRect(units.Item(1000), &plainWindow);
    ::GetClientRect(units.Item(1000), &plainClient);
    int plainFrame = (plainWindow.right - plainWindow.left) - plainClient.right;
    int button = (window.right - client.right) - plainFrame / 2;
    EXPECT_EQ(button, ::MulDiv(24, dpi, 96)) << "field " << Describe(window) << " client " << Describe(client);

    int picture = dpi >= 192 ? 32 : dpi >= 144 ? 24 : 16;
    RECT buttonRect{client.right, window.top, window.right, window.bottom};
    ASSERT_TRUE(WaitFor([&] { return BoundsOfColour(buttonRect, RGB(128, 96, 24)).right > 0; }))
        << "no folder picture drawn in " << Describe(buttonRect);
    RECT drawn = BoundsOfColour(buttonRect, RGB(128, 96, 24));
    int width = drawn.right - drawn.left;
    EXPECT_GE(width, picture - 2) << "picture " << Describe(drawn) << " in button " << Describe(buttonRect);
    EXPECT_LE(width, picture) << "picture " << Describe(drawn) << " in button " << Describe(buttonRect);
}

// The line of text is the client area; what the field has to spare lies evenly
// above and below it.
TEST_F(Scaling, TheFieldsTextSitsInTheMiddle)
{
    HWND edit = m_gui->Edit();
    RECT window{}, client{};
    ::GetWindowRect(edit, &window);
    ::GetClientRect(edit, &client);
    ::MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    int above = client.top - window.top, below = window.bottom - client.bottom;
    EXPECT_LE(std::abs(above - below), 1) << "field " << Describe(window) << " text " << Describe(client);
}

// Each text is measured with its dialog's own font against its control's width,
// wrapping as the control does: every line of it must be shown.
TEST_F(Scaling, TextsFitTheirControls)
{
    ::PostMessageW(m_gui->Main(), WM_SYSCOMMAND, 0x0010, 0);
    HWND box = m_gui->WaitForWindow(L"About quorvel");
    ASSERT_TRUE(box) << "no About box";
    struct Dialog {
        const char* name;
        HWND shown;
        WORD templateId;
    } dialogs[] = {{"About box", box, 100}, {"main window", m_gui->Main(), 102}};
    for (const Dialog& d : dialogs) {
        DialogUnits measured(GuiExe(), d.templateId);
        std::vector<HWND> shown = Children(d.shown), own = Children(measured.Window());
        ASSERT_EQ(shown.size(), own.size()) << d.name;
        for (size_t i = 0; i < shown.size(); ++i) {
            LONG style = ::GetWindowLongW(shown[i], GWL_STYLE);
            if (ClassOf(shown[i]) != L"Static" || (style & SS_TYPEMASK) == SS_ICON)
                continue;
            std::wstring text = GetText(shown[i]);
            RECT control{};
            ::GetClientRect(shown[i], &control);
            HDC dc = ::GetDC(own[i]);
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(own[i], WM_GETFONT, 0, 0)));
            RECT needed{0, 0, control.right, 0};
            UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            ::DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | prefix);
            ::SelectObject(dc, old);
            ::ReleaseDC(own[i], dc);
            EXPECT_LE(needed.bottom, control.bottom)
                << d.name << ": \"" << Utf8(text) << "\" needs " << Describe(needed) << " in " << Describe(control);
            EXPECT_LE(needed.right, control.right) << d.name << ": \"" << Utf8(text) << "\"";
        }
    }
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

// The line beside Convert holds each of its texts whole, measured like the
// texts above, though it shows them only while the window waits.
TEST_F(Scaling, TheTextsBesideConvertFit)
{
    DialogUnits measured(GuiExe(), 102);
    RECT control{};
    ::GetClientRect(::GetDlgItem(m_gui->Main(), 1002), &control);
    ASSERT_GT(control.right, 0);
    HMODULE exe = ::LoadLibraryExW(GuiExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(exe);
    for (UINT id : {103u, 104u}) {
        wchar_t text[256] = {};
        ::LoadStringW(exe, id, text, 256);
        SCOPED_TRACE(Utf8(text));
        ASSERT_NE(text[0], L'\0');
        HWND own = measured.Item(1002);
        HDC dc = ::GetDC(own);
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(own, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, control.right, 0};
        ::DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(own, dc);
        EXPECT_LE(needed.bottom, control.bottom) << "needs " << Describe(needed) << " in " << Describe(control);
        EXPECT_LE(needed.right, control.right);
    }
    ::FreeLibrary(exe);
}
