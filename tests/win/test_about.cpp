// The About entry of the system menu and the box it opens.
#include <gtest/gtest.h>

#include "framework.h"
#include "harness.h"
#include "in_process.h"

using namespace harness;

namespace {

std::wstring GuiExe() { return Dist() + L"\\quorvel-gui.exe"; }

struct MenuItem {
    UINT type;
    UINT id;
    std::wstring text;
};

// Looks the item up by position, not by command id. The text buffer and its length must be set
// before the call, which fills them in; a separator is told by its type flag.
MenuItem ItemAt(HMENU menu, int position)
{
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 256;
    ::GetMenuItemInfoW(menu, position, TRUE, &info);
    return {info.fType, info.wID, text};
}

}  // namespace

TEST(AboutEntry, SystemMenuEndsWithASeparatorAndTheAboutEntry)
{
    InProcessDialog dialog(GuiExe());
    ASSERT_TRUE(dialog.Hwnd());
    // FALSE asks for the window's current menu; TRUE would reset it to the default and lose the
    // added entry.
    HMENU menu = ::GetSystemMenu(dialog.Hwnd(), FALSE);
    ASSERT_TRUE(menu);
    int count = ::GetMenuItemCount(menu);
    // Also keeps the count - 3 below from going negative.
    ASSERT_GE(count, 3);
    MenuItem separator = ItemAt(menu, count - 2);
    MenuItem about = ItemAt(menu, count - 1);
    EXPECT_TRUE(separator.type & MFT_SEPARATOR);
    EXPECT_FALSE(about.type & MFT_SEPARATOR);
    EXPECT_EQ(about.id, 0x0010u);
    EXPECT_EQ(Utf8(about.text), "&About quorvel...");
    // The entries before ours are the window's own.
    EXPECT_FALSE(ItemAt(menu, count - 3).type & MFT_SEPARATOR && ItemAt(menu, count - 3).id == 0x0010u);
}

// The dialog still opens from this module, so the code that extends the menu runs but finds no
// text for the entry. Neither the entry nor its separator may then appear.
TEST(AboutEntry, NothingIsAppendedWhenTheStringIsMissing)
{
    // The language library of the tests carries the main dialog but no string table.
    InProcessDialog dialog(TestBinaries() + L"\\quorvel-guiLOC.dll");
    ASSERT_TRUE(dialog.Hwnd());
    HMENU menu = ::GetSystemMenu(dialog.Hwnd(), FALSE);
    ASSERT_TRUE(menu);
    int count = ::GetMenuItemCount(menu);
    ASSERT_GE(count, 1);
    MenuItem last = ItemAt(menu, count - 1);
    EXPECT_NE(last.id, 0x0010u);
    EXPECT_FALSE(last.type & MFT_SEPARATOR) << "a separator with nothing after it";
}

class AboutBox : public testing::Test {
protected:
    void SetUp() override
    {
        CopyInto(GuiExe(), m_temp.Path());
        m_gui = std::make_unique<Gui>(m_temp.Path() + L"\\quorvel-gui.exe", m_temp.Path());
        ASSERT_TRUE(m_gui->Main());
    }

    // Posts the command because sending it would not return until the modal box was closed. The
    // box therefore appears some time later, and the window has to be waited for.
    HWND Open()
    {
        ::PostMessageW(m_gui->Main(), WM_SYSCOMMAND, 0x0010, 0);
        return m_gui->WaitForWindow(L"About quorvel");
    }

    // Declared before m_gui so that it is destroyed after it: Windows will not delete the program
    // file while the process still runs.
    TempDir m_temp;
    std::unique_ptr<Gui> m_gui;
};

TEST_F(AboutBox, OpensModallyCentredOverTheMainWindowAndClosesEachWay)
{
    DialogUnits units(GuiExe(), 100);
    // The expected size is given in dialog units and converted with the template's own font, so
    // the check does not depend on a fixed pixel size.
    RECT size = units.ToPixels(0, 0, 170, 62);
    // The key presses are posted, not sent, because the dialog's message loop is what turns Enter
    // and Escape into commands; a sent message would go straight to the button and bypass it.
    struct Case {
        const char* name;
        void (*close)(HWND box);
    } cases[] = {
        {"OK button", [](HWND box) { ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }},
        {"Enter", [](HWND box) { ::PostMessageW(::GetDlgItem(box, IDOK), WM_KEYDOWN, VK_RETURN, 1); }},
        {"Escape", [](HWND box) { ::PostMessageW(::GetDlgItem(box, IDOK), WM_KEYDOWN, VK_ESCAPE, 1); }},
        {"OK again: each opening is a fresh box", [](HWND box) { ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND box = Open();
        ASSERT_TRUE(box) << "no About box";
        EXPECT_EQ(::GetWindow(box, GW_OWNER), m_gui->Main());
        EXPECT_FALSE(::IsWindowEnabled(m_gui->Main())) << "the main window must wait for the box";

        std::vector<std::wstring> texts;
        bool hasIcon = false;
        for (HWND child : Children(box)) {
            // The class is checked too, because the low style bits mean different things for each
            // class: 3 is SS_ICON on a static control but an automatic check box on a button.
            if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && ClassOf(child) == L"Static")
                hasIcon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
            else
                texts.push_back(GetText(child));
        }
        EXPECT_TRUE(hasIcon);
        // The exact count also catches an unexpected extra control; the indexes below rely on the
        // order in which Children lists them.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(Utf8(texts[0]), "quorvel, Version 1.0");
        EXPECT_FALSE(texts[1].empty());
        EXPECT_EQ(Utf8(texts[2]), "OK");

        RECT client;
        ::GetClientRect(box, &client);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        RECT boxRect, mainRect;
        ::GetWindowRect(box, &boxRect);
        ::GetWindowRect(m_gui->Main(), &mainRect);
        // Left plus right is twice the centre, which avoids halving. Sums of 371 and 370 differ by
        // 1, half a pixel, as happens when an odd difference in size is rounded.
        EXPECT_LE(std::abs((boxRect.left + boxRect.right) - (mainRect.left + mainRect.right)), 1);
        EXPECT_LE(std::abs((boxRect.top + boxRect.bottom) - (mainRect.top + mainRect.bottom)), 1);

        c.close(box);
        // The close was only posted, so the box goes a little later. The main window must be
        // enabled again before the next round opens another box.
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(m_gui->Main()) != FALSE; }));
        EXPECT_TRUE(m_gui->Running());
    }
}

// The low four bits of a system command are the system's own and do not count.
TEST_F(AboutBox, LowBitsAreIgnoredAndOtherSystemCommandsKeepTheirDefaultHandling)
{
    ::PostMessageW(m_gui->Main(), WM_SYSCOMMAND, 0x0013, 0);
    // 0x0013 with the low four bits cleared is 0x0010, the id of the About entry.
    HWND box = m_gui->WaitForWindow(L"About quorvel");
    ASSERT_TRUE(box) << "0x0013 did not open the box";
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
    ::PostMessageW(m_gui->Main(), WM_SYSCOMMAND, SC_CLOSE | 0x0002, 0);
    // SC_CLOSE | 0x0002 is 0xF062, which is still the close command once masked. The process
    // ending shows that the command reached the default handling.
    EXPECT_TRUE(m_gui->WaitForExit());
}

TEST(MainDialogIcons, BigSmallAndDragIconAreTheApplicationIcon)
{
    InProcessDialog dialog(GuiExe());
    ASSERT_TRUE(dialog.Hwnd());
    auto big = ::SendMessageW(dialog.Hwnd(), WM_GETICON, ICON_BIG, 0);
    auto small = ::SendMessageW(dialog.Hwnd(), WM_GETICON, ICON_SMALL, 0);
    auto drag = ::SendMessageW(dialog.Hwnd(), WM_QUERYDRAGICON, 0, 0);
    // Checked first in meaning: without it, three missing icons would compare equal as zeros and
    // pass.
    EXPECT_NE(big, 0);
    EXPECT_EQ(small, big);
    EXPECT_EQ(drag, big);
}
