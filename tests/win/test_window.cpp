// The main window, driven from outside as a user would: quorvel-gui.exe runs as its
// own process beside a stand-in tool that records how it was started.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"

using namespace harness;

namespace {

std::wstring GuiExe() { return Dist() + L"\\quorvel-gui.exe"; }
std::wstring FakeTool() { return TestBinaries() + L"\\fake-tool.exe"; }

struct Launch {
    std::wstring arguments;
    std::wstring folder;
    std::vector<std::wstring> argv;
};

// Parses the record as blocks of lines: the argument string, the folder, then one line per
// argument until "--end--". A block without its end line is dropped, so a caller that polls while
// the tool is still writing sees that launch later, complete, and never half of it.
std::vector<Launch> ReadRecord(const std::wstring& path)
{
    std::vector<Launch> launches;
    std::wistringstream in(Wide(ReadFileBytes(path)));
    std::wstring line;
    Launch current;
    // Which line of the block comes next: 0 the argument string, 1 the folder, 2 an argument. It
    // goes back to 0 at each end line; without that the next launch's first two lines would land
    // in argv.
    int field = 0;
    while (std::getline(in, line)) {
        if (line == L"--end--") {
            launches.push_back(current);
            current = Launch();
            field = 0;
        } else if (field == 0) {
            current.arguments = line, field = 1;
        } else if (field == 1) {
            current.folder = line, field = 2;
        } else {
            current.argv.push_back(line);
        }
    }
    return launches;
}

// Rectangles are compared as text in this form, so a failed check prints all four coordinates and
// not just that two structures differ.
std::string Describe(const RECT& r)
{
    std::ostringstream out;
    out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
    return out.str();
}

// Posts a press and a release straight to one window, whichever window is in front. It returns
// before the program has handled either, so callers wait for the effect.
void PostKey(HWND hwnd, WPARAM key, bool alt = false)
{
    // The low word is the repeat count, 1, and bit 29 says that Alt is held. The release adds
    // 0xC0000000, bits 30 and 31: the key was down before and is now going up.
    LPARAM bits = 1 | (alt ? (1 << 29) : 0);
    ::PostMessageW(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, bits);
    ::PostMessageW(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, key, bits | 0xC0000000);
}

// The browse button is drawn at the right end of the field, inside its border.
POINT BrowseButtonCentre(HWND edit)
{
    // The button's strip is not part of the client area, so client.right, which equals the client
    // width, is where the strip begins. The strip is 24 pixels wide and its middle is 12 further
    // on: with a client width of 300 the point lies 312 pixels right of the client origin, in
    // screen coordinates.
    RECT window, client;
    ::GetWindowRect(edit, &window);
    ::GetClientRect(edit, &client);
    POINT origin{0, 0};
    ::ClientToScreen(edit, &origin);
    return {origin.x + client.right + 12, origin.y + client.bottom / 2};
}

// Through the system's input queue, as a key on the keyboard arrives, into the
// window in front.
void PressKeyOnTheKeyboard(HWND window, WORD key)
{
    ::SetForegroundWindow(window);
    // SendInput names no window; the keys go to whichever has the keyboard when they arrive. Hence
    // the wait for this window to come to the front first.
    WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000);
    INPUT inputs[2] = {};
    // The first entry is the press, the second the release. Both go in with one SendInput call, so
    // no other input can come between them.
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = key;
        inputs[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
    }
    ::SendInput(2, inputs, sizeof(INPUT));
}

// The press falls outside the client area, so it is posted as a non-client message, with screen
// coordinates. The release is posted as a client message, as a window that has captured the mouse
// gets it, and so needs client coordinates; its x is then 12 past the client's right edge.
void ClickBrowseButton(HWND edit)
{
    POINT screen = BrowseButtonCentre(edit);
    ::PostMessageW(edit, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(screen.x, screen.y));
    POINT client = screen;
    ::ScreenToClient(edit, &client);
    ::PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
}

// googletest builds a new fixture object for each test, so each has its own m_temp and a record
// that starts out missing. Launches therefore count from zero in every test, and files that one
// test deletes or renames are back for the next.
class Window : public testing::Test {
protected:
    // app\ holds the program and the stand-in tool; work\ is where the user's files are.
    void SetUp() override
    {
        MakeFolder(App());
        MakeFolder(Work());
        MakeFolder(Work() + L"\\other");
        CopyInto(GuiExe(), App());
        CopyInto(FakeTool(), App(), L"quorvel.exe");
        WriteFileBytes(Work() + L"\\sample.pdf", "%PDF-1.4\n");
        WriteFileBytes(Work() + L"\\my file.pdf", "%PDF-1.4\n");
        WriteFileBytes(Work() + L"\\other\\doc.pdf", "%PDF-1.4\n");
    }

    std::wstring App() const { return m_temp.Path() + L"\\app"; }
    std::wstring Work() const { return m_temp.Path() + L"\\work"; }
    // Beside the tool, not in the folder the tool ran in, so launches in different folders add to
    // one record.
    std::wstring Record() const { return App() + L"\\record.txt"; }

    // count is the total since the test began, not the number of new launches. The last reading is
    // returned even when the wait runs out, and more launches than asked for end the wait too, so
    // callers compare the size with the exact number: too few and too many both show.
    std::vector<Launch> WaitForLaunches(size_t count)
    {
        std::vector<Launch> launches;
        // The reading is stored by the condition itself, so what is returned is what was counted;
        // reading the file again afterwards could give a different number.
        WaitFor([&] { return (launches = ReadRecord(Record())).size() >= count; });
        return launches;
    }

    TempDir m_temp;
};

}  // namespace

TEST_F(Window, StartsCentredWithItsControlsConvertDisabledAndFocusInTheField)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main()) << "no main window";
    EXPECT_EQ(Utf8(GetText(gui.Main())), "quorvel");

    RECT work{}, window{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(gui.Main(), &window);
    // Left plus right is twice the centre, so dx is twice the distance between the centres and
    // needs no halving. In a work area from 0 to 1920, a window from 710 to 1211 gives 1921 - 1920
    // = 1: half a pixel off, which is as near as an odd width can get.
    int dx = (window.left + window.right) - (work.left + work.right);
    int dy = (window.top + window.bottom) - (work.top + work.bottom);
    EXPECT_LE(std::abs(dx), 1) << "window " << Describe(window) << " work area " << Describe(work);
    EXPECT_LE(std::abs(dy), 1) << "window " << Describe(window) << " work area " << Describe(work);

    DialogUnits units(GuiExe(), 102);
    struct Control {
        const char* name;
        int id;
        const wchar_t* windowClass;
        // In dialog units, which depend on the dialog's font. units.ToPixels turns them into
        // pixels, so the expected places hold for whatever font size the system uses.
        int x, y, cx, cy;
    } controls[] = {
        {"path field", 1000, L"MfcEditBrowse", 7, 19, 236, 14},
        {"label", -1, L"Static", 7, 7, 184, 8},
        {"Convert", 1001, L"Button", 7, 37, 50, 14},
        {"status beside Convert", 1002, L"Static", 63, 40, 180, 8},
    };
    std::vector<HWND> children = Children(gui.Main());
    ASSERT_EQ(children.size(), 4u);
    // Compared by position: the table has to list the controls in the order in which Children
    // returns them.
    for (size_t i = 0; i < 4; ++i) {
        const Control& c = controls[i];
        SCOPED_TRACE(c.name);
        HWND hwnd = children[i];
        // An id of -1 may come back as 65535 when only its low 16 bits were kept. The cast to
        // short makes both -1 and leaves 1000 to 1002 as they are.
        EXPECT_EQ(static_cast<short>(::GetDlgCtrlID(hwnd)), c.id);
        EXPECT_EQ(Utf8(ClassOf(hwnd)), Utf8(c.windowClass));
        RECT got = RectIn(hwnd, gui.Main());
        RECT want = units.ToPixels(c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(Describe(got), Describe(want));
    }
    EXPECT_EQ(Utf8(GetText(children[1])), "Select a PDF");
    EXPECT_EQ(Utf8(GetText(children[3])), "") << "the window waits for nothing";
    EXPECT_FALSE(::IsWindowEnabled(gui.Convert()));
    EXPECT_EQ(gui.Focus(), gui.Edit());

    // The browse button sits inside the field's border and takes 24 pixels from the
    // typing area, compared with a plain field of the same template.
    auto frameWidth = [](HWND hwnd) {
        RECT client{}, window{};
        ::GetClientRect(hwnd, &client);
        ::GetWindowRect(hwnd, &window);
        // The client rectangle starts at 0, so client.right is its width and the result is what
        // borders and button take together. Subtracting the plain field's figure cancels the
        // borders and leaves the button's 24 pixels.
        return (window.right - window.left) - client.right;
    };
    EXPECT_EQ(frameWidth(gui.Edit()) - frameWidth(units.Item(1000)), 24);
}

TEST_F(Window, ConvertIsEnabledExactlyWhileTheFieldNamesSomethingThatExists)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const char* name;
        std::wstring text;
        bool enabled;
    } cases[] = {
        {"existing file", Work() + L"\\sample.pdf", true},
        {"empty field", L"", false},
        {"folder", Work() + L"\\other", true},
        {"missing file", Work() + L"\\missing.pdf", false},
        {"relative to the current folder", L"sample.pdf", true},
        {"relative, not in the current folder", L"doc.pdf", false},
        {"relative into a subfolder", L"other\\doc.pdf", true},
        {"quoted existing path", L"\"" + Work() + L"\\sample.pdf\"", false},
        {"name with blanks", Work() + L"\\my file.pdf", true},
        {"typed path in another folder", Work() + L"\\other\\doc.pdf", true},
    };
    for (const Case& c : cases) {
        SetText(gui.Edit(), c.text);
        // Read with no wait: Convert has to be up to date by the time SetText returns.
        EXPECT_EQ(::IsWindowEnabled(gui.Convert()) != FALSE, c.enabled) << c.name << ": " << Utf8(c.text);
    }
}

TEST_F(Window, ConvertStartsTheToolOnTheNameInTheFolderThatHoldsIt)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring arguments;
        std::wstring folder;
        std::wstring firstArgument;
    } cases[] = {
        {"relative name", L"sample.pdf", L"\"sample.pdf\" output output.pdf", Work(), L"sample.pdf"},
        {"name with blanks", Work() + L"\\my file.pdf", L"\"my file.pdf\" output output.pdf", Work(), L"my file.pdf"},
        {"typed path in another folder", Work() + L"\\other\\doc.pdf", L"\"doc.pdf\" output output.pdf",
         Work() + L"\\other", L"doc.pdf"},
        {"relative path into a subfolder", L"other\\doc.pdf", L"\"doc.pdf\" output output.pdf", Work() + L"\\other",
         L"doc.pdf"},
        {"folder with a trailing separator", Work() + L"\\other\\", L"\"other\\\\\" output output.pdf", Work(),
         L"other\\"},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(gui.Edit(), c.text);
        ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
        ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
        // The record grows through the whole test, so the total to wait for goes up by one per
        // click and the newest launch is the last.
        std::vector<Launch> launches = WaitForLaunches(++expected);
        ASSERT_EQ(launches.size(), expected);
        const Launch& launch = launches.back();
        EXPECT_EQ(Utf8(launch.arguments), Utf8(c.arguments));
        EXPECT_EQ(Utf8(launch.folder), Utf8(c.folder));
        ASSERT_EQ(launch.argv.size(), 3u);
        EXPECT_EQ(Utf8(launch.argv[0]), Utf8(c.firstArgument));
    }
    // Two clicks in a row start two tools.
    ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
    ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
    // After the five cases the total is 5, so the two clicks must bring it to 7.
    EXPECT_EQ(WaitForLaunches(expected + 2).size(), expected + 2);
    EXPECT_TRUE(gui.Running());
}

// The tool beside the program is deleted and one is put in the current folder instead, which a
// search by bare name could find. The box has to appear, and neither folder may hold a record
// afterwards.
TEST_F(Window, MissingToolIsReportedAndNothingStarts)
{
    ::DeleteFileW((App() + L"\\quorvel.exe").c_str());
    // A tool in the current folder does not count: only the one beside the program.
    CopyInto(FakeTool(), Work(), L"quorvel.exe");
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    SetText(gui.Edit(), L"sample.pdf");
    // The second click shows that closing the box leaves the program able to try again and to
    // report the same thing.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE("click " + std::to_string(click + 1));
        ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
        HWND box = gui.WaitForWindow(L"quorvel-gui");
        ASSERT_TRUE(box) << "no message box";
        MessageBoxContent content = ReadMessageBox(box);
        EXPECT_EQ(Utf8(content.text), "Can't find the quorvel.exe file. Make sure its in the same folder as this app.");
        EXPECT_TRUE(content.hasIcon);
        EXPECT_EQ(::GetWindow(box, GW_OWNER), gui.Main());
        EXPECT_FALSE(::IsWindowEnabled(gui.Main())) << "the box is modal";
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The box must be gone before the next round, or WaitForWindow could find the old one and
        // take it for the second click's.
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
    }
    ::Sleep(500);
    EXPECT_FALSE(Exists(App() + L"\\record.txt"));
    EXPECT_FALSE(Exists(Work() + L"\\record.txt"));
    EXPECT_EQ(Utf8(GetText(gui.Edit())), "sample.pdf");
    EXPECT_TRUE(::IsWindowEnabled(gui.Convert()));
}

TEST_F(Window, EnterEscapeAndTheCloseBoxEndTheProgram)
{
    struct Case {
        const char* name;
        // A plain function pointer; the lambdas below convert to it because they capture nothing.
        void (*close)(const Gui&);
    } cases[] = {
        {"Enter in the path field", [](const Gui& g) { PostKey(g.Edit(), VK_RETURN); }},
        {"Escape", [](const Gui& g) { PostKey(g.Edit(), VK_ESCAPE); }},
        {"close box", [](const Gui& g) { ::PostMessageW(g.Main(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"WM_CLOSE", [](const Gui& g) { ::PostMessageW(g.Main(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new process for each case, since each case ends the one it was given.
        Gui gui(App() + L"\\quorvel-gui.exe", Work());
        ASSERT_TRUE(gui.Main());
        // An existing file enables Convert. With an empty field nothing could be converted, and
        // the check at the end that no tool was started would prove nothing.
        SetText(gui.Edit(), L"sample.pdf");
        c.close(gui);
        EXPECT_TRUE(gui.WaitForExit());
    }
    // The program names a registry key for settings but never creates it.
    HKEY key = nullptr;
    // This holds only where no other program has created the same key for this user.
    EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_FALSE(Exists(Record())) << "closing must not convert";
}

// The counterpart to Enter in the path field, which ends the program: with the focus on Convert
// the same key starts the tool and the window stays.
TEST_F(Window, EnterOnTheConvertButtonClicksIt)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    SetText(gui.Edit(), L"sample.pdf");
    ::PostMessageW(gui.Main(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(gui.Convert()), TRUE);
    // WM_NEXTDLGCTL with TRUE takes a window handle and makes the dialog itself move the focus, so
    // its default button follows. It is posted, so the key has to wait until the focus has
    // arrived.
    ASSERT_TRUE(WaitFor([&] { return gui.Focus() == gui.Convert(); }));
    PostKey(gui.Convert(), VK_RETURN);
    EXPECT_EQ(WaitForLaunches(1).size(), 1u);
    EXPECT_TRUE(gui.Running());
}

// One press, one box: not two stacked, none more for F1 in the box or held down,
// and none that appears by itself once the box is closed.
TEST_F(Window, F1ShowsOneBoxThatSaysHelpCannotBeStarted)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    // Counts the program's message boxes that are open now: top-level windows with the box's
    // title, leaving out the main window. WaitForWindow returns one box and cannot tell whether
    // there is a second.
    auto boxes = [&] {
        size_t count = 0;
        for (HWND hwnd : gui.TopLevelWindows())
            count += hwnd != gui.Main() && GetText(hwnd) == L"quorvel-gui";
        return count;
    };
    // The second round shows that F1 still works, and still gives a single box, after one has been
    // closed.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("F1 press " + std::to_string(round));
        PressKeyOnTheKeyboard(gui.Main(), VK_F1);
        HWND box = gui.WaitForWindow(L"quorvel-gui");
        ASSERT_TRUE(box) << "no message box";
        MessageBoxContent content = ReadMessageBox(box);
        EXPECT_EQ(Utf8(content.text), "Failed to launch help.");
        EXPECT_TRUE(content.hasIcon);
        ::Sleep(1000);
        // The first box ends the wait above, so a second one would come later; the pause of a
        // second gives it time to appear before the count.
        EXPECT_EQ(boxes(), 1u) << "one press";

        // The control inside the box that has the focus, where a held key's repeats would arrive.
        HWND inBox = gui.Focus();
        PressKeyOnTheKeyboard(box, VK_F1);
        // Bit 30 says that the key was already down, which marks these ten presses as the repeats
        // of a held key. The release after them ends the hold.
        for (int repeat = 0; repeat < 10; ++repeat)
            ::PostMessageW(inBox, WM_KEYDOWN, VK_F1, 1 | (1 << 30));
        ::PostMessageW(inBox, WM_KEYUP, VK_F1, 1 | 0xC0000000);
        ::Sleep(1000);
        EXPECT_EQ(boxes(), 1u) << "F1 in the box, and held down";

        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
        ::Sleep(1000);
        EXPECT_EQ(boxes(), 0u) << "a box came back after closing";
        EXPECT_TRUE(gui.Running());
    }
}

TEST_F(Window, ResizingMovesNoControl)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    // Each entry holds place and size relative to the main window, so a control that moved or was
    // stretched makes the lists differ.
    std::vector<std::string> before;
    for (HWND child : Children(gui.Main()))
        before.push_back(Describe(RectIn(child, gui.Main())));
    RECT window;
    ::GetWindowRect(gui.Main(), &window);
    ::SetWindowPos(gui.Main(), nullptr, 0, 0, window.right - window.left + 200, window.bottom - window.top + 120,
                   SWP_NOMOVE | SWP_NOZORDER);
    ::Sleep(300);
    RECT bigger;
    ::GetWindowRect(gui.Main(), &bigger);
    // Shows that the window did grow. If the resize had been refused, the controls would be
    // unmoved for that reason and the comparison below would pass without testing anything.
    EXPECT_EQ(bigger.right - bigger.left, window.right - window.left + 200);
    std::vector<std::string> after;
    for (HWND child : Children(gui.Main()))
        after.push_back(Describe(RectIn(child, gui.Main())));
    EXPECT_EQ(after, before);
}

TEST_F(Window, ALanguageLibraryBesideTheProgramSuppliesItsResources)
{
    // Copied before the program starts, so that it is there when the program looks for its
    // resources. The title differs from the program's own "quorvel", which tells whose resources
    // were used.
    CopyInto(TestBinaries() + L"\\quorvel-guiLOC.dll", App());
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    EXPECT_EQ(Utf8(GetText(gui.Main())), "quorvel (language library)");
}

namespace {

// A way to open the browse dialog from the field. open only posts messages and returns at once;
// the caller waits for the dialog or the message box.
struct BrowseTrigger {
    const char* name;
    void (*open)(HWND edit);
};

// The wildcard test picks entries by index, 0 to 2, so removing or reordering entries changes what
// it covers.
const BrowseTrigger kBrowseTriggers[] = {
    {"Alt+Down", [](HWND edit) { PostKey(edit, VK_DOWN, true); }},
    {"Alt+Right", [](HWND edit) { PostKey(edit, VK_RIGHT, true); }},
    {"click on the button", [](HWND edit) { ClickBrowseButton(edit); }},
};

// The file dialog's own controls.
const int kLookIn = 1137, kFileName = 1148, kFileType = 1136;

// The file name control can be an edit field or a combo box with the edit nested inside it. The
// inner loop begins at the control itself and goes down through first children until it meets an
// Edit, so it copes with either. Returns null when there is none.
HWND FileNameEdit(HWND dialog)
{
    for (HWND child : Children(dialog))
        if (::GetDlgCtrlID(child) == kFileName)
            for (HWND inner = child; inner; inner = ::GetWindow(inner, GW_CHILD))
                if (ClassOf(inner) == L"Edit")
                    return inner;
    return nullptr;
}

// The name is set before OK is posted, so the dialog finds it when it handles the button. The
// dialog closes some time after this returns; callers wait for that.
void Confirm(HWND dialog, const std::wstring& name)
{
    SetText(FileNameEdit(dialog), name);
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

}  // namespace

TEST_F(Window, BrowseOpensInTheFieldsFolderProposingItsNameWithThePdfFilter)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    std::wstring text = Work() + L"\\other\\doc.pdf";
    SetText(gui.Edit(), text);
    for (const BrowseTrigger& trigger : kBrowseTriggers) {
        SCOPED_TRACE(trigger.name);
        trigger.open(gui.Edit());
        HWND dialog = gui.WaitForWindow(L"Open");
        ASSERT_TRUE(dialog) << "no file dialog";
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), gui.Main());
        EXPECT_EQ(Utf8(GetText(::GetDlgItem(dialog, kLookIn))), "other");
        EXPECT_EQ(Utf8(GetText(FileNameEdit(dialog))), "doc.pdf");
        EXPECT_EQ(Utf8(GetText(::GetDlgItem(dialog, kFileType))), "PDF files");
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        // Without this wait the next trigger's WaitForWindow could return the dialog that is just
        // closing.
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
        EXPECT_EQ(Utf8(GetText(gui.Edit())), Utf8(text)) << "cancel changes nothing";
        EXPECT_TRUE(WaitFor([&] { return gui.Focus() == gui.Edit(); })) << "focus goes back to the field";
    }
}

TEST_F(Window, ConfirmingAFileTakesItsFullPathAndMovesTheCurrentFolderThere)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    PostKey(gui.Edit(), VK_DOWN, true);
    HWND dialog = gui.WaitForWindow(L"Open");
    ASSERT_TRUE(dialog);
    // The field is still empty here, so the path it shows afterwards can only have come from the
    // dialog.
    Confirm(dialog, Work() + L"\\other\\doc.pdf");
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    EXPECT_EQ(Utf8(GetText(gui.Edit())), Utf8(Work() + L"\\other\\doc.pdf"));
    EXPECT_TRUE(::IsWindowEnabled(gui.Convert()));
    EXPECT_TRUE(WaitFor([&] { return gui.Focus() == gui.Edit(); }));
    // doc.pdf is only in other\: a bare name finds it once that is the current folder.
    SetText(gui.Edit(), L"doc.pdf");
    EXPECT_TRUE(::IsWindowEnabled(gui.Convert())) << "the current folder did not move";

    // A name that does not exist is taken too; Convert then stays disabled.
    PostKey(gui.Edit(), VK_DOWN, true);
    dialog = gui.WaitForWindow(L"Open");
    ASSERT_TRUE(dialog);
    Confirm(dialog, Work() + L"\\new.pdf");
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    EXPECT_EQ(Utf8(GetText(gui.Edit())), Utf8(Work() + L"\\new.pdf"));
    EXPECT_FALSE(::IsWindowEnabled(gui.Convert()));
}

// Whether the field is set again shows in Convert: the file is gone, so a change
// notification would disable it, while an untouched field leaves it as it was.
TEST_F(Window, ConfirmingTheSamePathLeavesTheFieldAloneButAnotherLetterCaseReplacesIt)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    std::wstring path = Work() + L"\\other\\doc.pdf";
    struct Case {
        const char* name;
        std::wstring confirmed;
        bool replaced;
    } cases[] = {
        {"same path", path, false},
        {"same path in other letter case", Work() + L"\\other\\DOC.PDF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case deletes the file further down, so it is written anew here; otherwise SetText
        // would leave Convert disabled and the check after it would stop the test.
        WriteFileBytes(path, "%PDF-1.4\n");
        SetText(gui.Edit(), path);
        ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
        ::DeleteFileW(path.c_str());
        PostKey(gui.Edit(), VK_DOWN, true);
        HWND dialog = gui.WaitForWindow(L"Open");
        ASSERT_TRUE(dialog);
        Confirm(dialog, c.confirmed);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
        EXPECT_EQ(Utf8(GetText(gui.Edit())), Utf8(c.replaced ? c.confirmed : path));
        EXPECT_EQ(::IsWindowEnabled(gui.Convert()) == FALSE, c.replaced);
    }
}

TEST_F(Window, ANameWithWildcardsShowsIncorrectFilenameInsteadOfTheDialog)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const BrowseTrigger& trigger;
        std::wstring text;
    } cases[] = {
        {kBrowseTriggers[0], L"a?b.pdf"},
        {kBrowseTriggers[1], Work() + L"\\*.pdf"},
        {kBrowseTriggers[2], L"x<y>|z.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger.name) + " on " + Utf8(c.text));
        SetText(gui.Edit(), c.text);
        c.trigger.open(gui.Edit());
        HWND box = gui.WaitForWindow(L"quorvel-gui");
        ASSERT_TRUE(box) << "no message box";
        MessageBoxContent content = ReadMessageBox(box);
        EXPECT_EQ(Utf8(content.text), Utf8(c.text + L"\nIncorrect filename."));
        EXPECT_TRUE(content.hasIcon);
        // Nothing should turn up here, so the wait is a short one: it runs to its end each time
        // the test passes.
        EXPECT_FALSE(gui.WaitForWindow(L"Open", 100));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
        EXPECT_TRUE(WaitFor([&] { return gui.Focus() == gui.Edit(); }));
        EXPECT_EQ(Utf8(GetText(gui.Edit())), Utf8(c.text));
    }
}

// The real tool beside the program: Convert leaves a PDF named output.pdf beside the input.
TEST_F(Window, ConvertWithTheRealToolWritesOutputPdfBesideTheInput)
{
    CopyInto(Dist() + L"\\quorvel.exe", App());
    // The blank in the name means the real tool has to receive a properly quoted argument.
    std::wstring input = Work() + L"\\other\\in put.pdf";
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), input.c_str(), FALSE));
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    SetText(gui.Edit(), input);
    ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
    ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
    std::wstring output = Work() + L"\\other\\output.pdf";
    std::string bytes;
    EXPECT_TRUE(WaitFor([&] {
        bytes = ReadFileBytes(output);
        // The file can be seen while the tool is still writing it. A PDF ends with %%EOF, so
        // waiting for that marker keeps the checks below from reading half a file.
        return bytes.size() > 20 && bytes.find("%%EOF") != std::string::npos;
    }, 30000)) << "no output.pdf";
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("/Catalog"), std::string::npos) << bytes.substr(0, 400);
    // Work() is the program's current folder, where the output would land if the tool were started
    // without a folder of its own.
    EXPECT_FALSE(Exists(Work() + L"\\output.pdf")) << "written to the wrong folder";
}

std::wstring WithForwardSlashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

// The field and Convert take paths of any length alike. (Wine's own file dialog
// cannot be given such a path: it overruns a buffer of its own and crashes.)
TEST_F(Window, PathsLongerThanMaxPathEnableConvertLikeAnyOther)
{
    std::wstring folder = Work();
    while (folder.size() < MAX_PATH + 20) {
        folder += L"\\a-folder-deep-down-" + std::to_wstring(folder.size());
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << Utf8(folder);
    }
    std::wstring pdf = folder + L"\\deep.pdf";
    WriteFileBytes(L"\\\\?\\" + pdf, "%PDF-1.4\n");
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const char* name;
        std::wstring text;
        bool enabled;
    } cases[] = {
        {"existing long path", pdf, true},
        {"missing long path", folder + L"\\missing.pdf", false},
        {"long folder", folder, true},
        {"long path with forward slashes", WithForwardSlashes(pdf), true},
    };
    for (const Case& c : cases) {
        SetText(gui.Edit(), c.text);
        EXPECT_EQ(::IsWindowEnabled(gui.Convert()) != FALSE, c.enabled) << c.name;
    }
}

namespace {

// A file whose whole path is exactly `length` characters, deep in folders made for it.
std::wstring MakeFileOfPathLength(const std::wstring& base, size_t length)
{
    std::wstring folder = base;
    ::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    // Adds levels of 48 to 50 characters until at most 60 are left for the name. With a base of 70
    // and a length of 260 the folder grows to 118, 167 and 216, then stops because 216 + 60 is not
    // below 260.
    while (folder.size() + 60 < length) {
        folder += L"\\deep-" + std::wstring(40, L'd') + std::to_wstring(folder.size());
        ::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    std::wstring name = L"\\f";
    // The x's fill what is left: for a folder of 216 and a length of 260 that is 260 - 216 - 2 - 4
    // = 38, and 216 + 2 + 38 + 4 is 260 again.
    name += std::wstring(length - folder.size() - name.size() - 4, L'x') + L".pdf";
    WriteFileBytes(L"\\\\?\\" + folder + name, "%PDF-1.4\n");
    return folder + name;
}

// WM_NULL does nothing, so a reply only shows that the window's thread still handles messages. The
// result is false when no reply comes within a second, when the system already regards the window
// as hung, or when the window is gone.
bool Answers(HWND hwnd)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

// Unlike SetText, this gives the field one character at a time, so the program sees every shorter
// path on the way. The characters are only posted; the caller has to wait until the field holds
// them all.
void Type(HWND edit, const std::wstring& text)
{
    SetText(edit, L"");
    for (wchar_t c : text)
        ::PostMessageW(edit, WM_CHAR, c, 1);
}

}  // namespace

// Typed or dropped, a long path leaves the window answering, and so does Convert on
// it; a folder too long to be the tool's working folder is named in whole paths.
TEST_F(Window, LongPathsTypedOrDroppedAndConvertedLeaveTheWindowAnswering)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    size_t launches = 0;
    // MAX_PATH is 260 including the terminating null, so 259 is the longest ordinary path and 260
    // the first beyond it. At 1000 the folder has at least 940 characters, so the branch with
    // whole paths is reached.
    for (size_t length : {259, 260, 261, 300, 330, 1000}) {
        std::wstring path = MakeFileOfPathLength(Work() + L"\\len" + std::to_wstring(length), length);
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(Exists(L"\\\\?\\" + path)) << Utf8(path);
        for (bool typed : {true, false}) {
            SCOPED_TRACE(std::to_string(length) + (typed ? " typed" : " set as a drop sets it"));
            if (typed)
                Type(gui.Edit(), path);
            else
                SetText(gui.Edit(), path);
            ASSERT_TRUE(WaitFor([&] { return GetText(gui.Edit()).size() == length; }, 60000));
            EXPECT_TRUE(Answers(gui.Main()));
            ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
            ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
            std::vector<Launch> all = WaitForLaunches(++launches);
            ASSERT_EQ(all.size(), launches);
            EXPECT_TRUE(Answers(gui.Main())) << "after Convert";
            const Launch& launch = all.back();
            std::wstring folder = path.substr(0, path.rfind(L'\\'));
            ASSERT_EQ(launch.argv.size(), 3u);
            // A working folder has to fit into MAX_PATH with a closing backslash and the null. A
            // folder of 258 characters still does, as 259 is below 260; one of 259 does not, and
            // then the tool gets whole paths. The test is on the folder, since path length alone
            // does not settle which form is due.
            if (folder.size() + 1 < MAX_PATH) {
                EXPECT_EQ(Utf8(launch.folder), Utf8(folder));
                EXPECT_EQ(Utf8(launch.arguments), Utf8(L"\"" + path.substr(folder.size() + 1) + L"\" output output.pdf"));
            } else {
                EXPECT_EQ(Utf8(launch.argv[0]), Utf8(L"\\\\?\\" + path));
                EXPECT_EQ(Utf8(launch.argv[1]), "output");
                // The output needs its whole path too: the tool is not running in the file's
                // folder, and a bare output.pdf would land somewhere else.
                EXPECT_EQ(Utf8(launch.argv[2]), Utf8(L"\\\\?\\" + folder + L"\\output.pdf"));
            }
        }
    }
    // Longer than any folder can be made here: Convert stays disabled, the window answers.
    std::wstring longest = Work() + L"\\" + std::wstring(32000 - Work().size() - 5, L'z') + L".pdf";
    SetText(gui.Edit(), longest);
    EXPECT_TRUE(Answers(gui.Main()));
    EXPECT_EQ(GetText(gui.Edit()).size(), std::min<size_t>(longest.size(), 4095)) << "the harness reads 4095 at most";
    EXPECT_FALSE(::IsWindowEnabled(gui.Convert()));
}

// The browse dialog proposes the name part of the field, and nothing else.
TEST_F(Window, BrowseProposesTheFieldsNameAndNothingForAnEmptyFieldOrAFolder)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const char* name;
        std::wstring text;
        std::string proposed;
    } cases[] = {
        {"empty field", L"", ""},
        {"folder", Work() + L"\\other\\", ""},
        {"file", Work() + L"\\other\\doc.pdf", "doc.pdf"},
        {"empty field again", L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(gui.Edit(), c.text);
        PostKey(gui.Edit(), VK_DOWN, true);
        HWND dialog = gui.WaitForWindow(L"Open");
        ASSERT_TRUE(dialog) << "no file dialog";
        EXPECT_EQ(Utf8(GetText(FileNameEdit(dialog))), c.proposed);
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    }
}

// Paths as a user types them and the folders under them change: the tool is started
// on what the system reads there, and never in a folder but the named file's.
class TypedPaths : public Window {
protected:
    // Clicks Convert and returns how the stand-in tool was started.
    Launch ConvertAndRecord(const Gui& gui)
    {
        ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
        std::vector<Launch> launches = WaitForLaunches(++m_launches);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(launches.size(), m_launches);
        return launches.empty() ? Launch() : launches.back();
    }
    size_t m_launches = 0;
};

// The folder renamed after the path was typed: Convert stays enabled, as ever, but
// the tool gets the whole path, so that it says the file is missing instead of
// reading the same name in the program's current folder.
TEST_F(TypedPaths, AFolderGoneBeforeConvertIsNamedWholeNotLookedForInTheCurrentFolder)
{
    // A decoy in the program's current folder: a tool started there with the bare name would find
    // this file and convert it without complaint.
    WriteFileBytes(Work() + L"\\doc.pdf", "%PDF-1.4\n");
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    std::wstring typed = Work() + L"\\other\\doc.pdf";
    SetText(gui.Edit(), typed);
    ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
    ASSERT_TRUE(::MoveFileW((Work() + L"\\other").c_str(), (Work() + L"\\renamed").c_str()));
    // Renaming the folder changes nothing in the field, so Convert is not worked out again and
    // stays as it was.
    EXPECT_TRUE(::IsWindowEnabled(gui.Convert()));

    Launch launch = ConvertAndRecord(gui);
    ASSERT_EQ(launch.argv.size(), 3u);
    EXPECT_EQ(Utf8(launch.argv[0]), Utf8(typed));
    EXPECT_EQ(Utf8(launch.argv[1]), "output");
    EXPECT_EQ(Utf8(launch.argv[2]), Utf8(Work() + L"\\other\\output.pdf"));

    // Back in place, the usual start in the file's folder.
    ASSERT_TRUE(::MoveFileW((Work() + L"\\renamed").c_str(), (Work() + L"\\other").c_str()));
    launch = ConvertAndRecord(gui);
    EXPECT_EQ(Utf8(launch.arguments), "\"doc.pdf\" output output.pdf");
    EXPECT_EQ(Utf8(launch.folder), Utf8(Work() + L"\\other"));
}

// "x.pdf\." and "sub\.." name what the system makes of them; "\\.\" is the long
// form's sibling and reaches files at any depth like it.
TEST_F(TypedPaths, DotsAndTheDevicePrefixAreReadAsTheSystemReadsThem)
{
    std::wstring folder = Work();
    while (folder.size() < MAX_PATH + 20) {
        folder += L"\\a-folder-deep-down-" + std::to_wstring(folder.size());
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << Utf8(folder);
    }
    WriteFileBytes(L"\\\\?\\" + folder + L"\\deep.pdf", "%PDF-1.4\n");
    Gui gui(App() + L"\\quorvel-gui.exe", m_temp.Path());
    ASSERT_TRUE(gui.Main());
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring argument;  // the first argument the tool gets
        std::wstring folder;    // where it runs; empty when the arguments name whole paths
    } cases[] = {
        {"a file with a dot after it", Work() + L"\\sample.pdf\\.", L"sample.pdf", Work()},
        {"a folder and two dots", Work() + L"\\other\\..", L"work", m_temp.Path()},
        {"two dots back into a file", Work() + L"\\other\\..\\sample.pdf", L"sample.pdf", Work()},
        {"relative, with a dot", L"work\\sample.pdf\\.", L"sample.pdf", Work()},
        {"the device prefix, deep", L"\\\\.\\" + folder + L"\\deep.pdf", L"\\\\?\\" + folder + L"\\deep.pdf", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(gui.Edit(), c.text);
        ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
        Launch launch = ConvertAndRecord(gui);
        ASSERT_EQ(launch.argv.size(), 3u);
        EXPECT_EQ(Utf8(launch.argv[0]), Utf8(c.argument));
        if (!c.folder.empty())
            EXPECT_EQ(Utf8(launch.folder), Utf8(c.folder));
        else
            EXPECT_EQ(Utf8(launch.argv[2]), Utf8(L"\\\\?\\" + folder + L"\\output.pdf"));
    }
}

// The field's setup message and the dialog's first message carry pointers; sent
// by another program, they name memory of that program's choosing. Only the
// dialog's own are read.
TEST_F(TypedPaths, TheFieldsSetupMessageFromAnotherProgramIsIgnored)
{
    Gui gui(App() + L"\\quorvel-gui.exe", Work());
    ASSERT_TRUE(gui.Main());
    // The browse button takes its width from the client area, so the field's client width would
    // grow if the button were removed.
    auto typingWidth = [&] {
        RECT client{};
        ::GetClientRect(gui.Edit(), &client);
        return client.right;
    };
    int before = typingWidth();
    // "No browse button", planted in the program's own memory so that reading it works.
    DWORD processId = 0;
    ::GetWindowThreadProcessId(gui.Main(), &processId);
    // The two rights that allocating and writing memory in another process require.
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    ASSERT_TRUE(process);
    // An array and not a pointer, so sizeof counts the text and its null. All of it is copied
    // across, while the messages give the length without the null.
    const char setup[] = "<MFCEditBrowse_Mode>0</MFCEditBrowse_Mode>";
    void* remote = ::VirtualAllocEx(process, nullptr, sizeof setup, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(remote);
    ASSERT_TRUE(::WriteProcessMemory(process, remote, setup, sizeof setup, nullptr));
    // The message is both sent and posted, since the two reach a window by different ways: a sent
    // one goes straight to its procedure, a posted one through the message loop. Address 16, used
    // after that, lies in the lowest page, which is never mapped, so reading it would end the
    // program.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(gui.Edit(), 0x037C, sizeof setup - 1, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 5000, &result);
    ::PostMessageW(gui.Edit(), 0x037C, sizeof setup - 1, reinterpret_cast<LPARAM>(remote));
    // And a pointer to nothing at all; the dialog's own first message, again, likewise.
    ::SendMessageTimeoutW(gui.Edit(), 0x037C, 64, 16, SMTO_NORMAL, 5000, &result);
    ::SendMessageTimeoutW(gui.Main(), WM_INITDIALOG, 0, 16, SMTO_NORMAL, 5000, &result);
    // A program brought down by one of these pointers would not answer here.
    EXPECT_TRUE(WaitFor([&] {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(gui.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored) != 0;
    }));
    EXPECT_TRUE(gui.Running());
    EXPECT_EQ(typingWidth(), before) << "the browse button was taken away";
    ::CloseHandle(process);
}
