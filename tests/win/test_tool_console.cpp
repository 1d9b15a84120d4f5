// The tool as Convert starts it: with a console window of its own. A copy that
// worked says where it went and the window closes by itself; a failure stays
// until a key is pressed.
#include <gtest/gtest.h>

#include "harness.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

using namespace harness;

namespace {

// quorvel.exe started in a console of its own, as the shell starts it from the desktop.
// Reading that console means attaching to it, which makes the tool one of two
// processes there; the tool asks only at its start, so the tests attach once
// they have seen it past that point.
class DesktopTool {
public:
    // How the tool is started: as the desktop program starts it (a console window
    // shown, the pause asked for), or as scripts and other programs do.
    enum class Start { Desktop, Hidden, WithoutWindow, Unasked };

    DesktopTool(const std::wstring& folder, const std::wstring& arguments, Start start = Start::Desktop)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (start == Start::Hidden) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
        }
        DWORD flags = start == Start::WithoutWindow ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE;
        // The desktop program asks for the pause through the environment its tool inherits.
        ::SetEnvironmentVariableW(L"QUORVEL_PAUSE", start == Start::Unasked ? nullptr : L"1");
        std::wstring commandLine = L"\"" + Dist() + L"\\quorvel.exe\" " + arguments;
        if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, folder.c_str(),
                              &startup, &m_info))
            ADD_FAILURE() << "cannot start the tool: error " << ::GetLastError();
        ::SetEnvironmentVariableW(L"QUORVEL_PAUSE", nullptr);
    }
    // A tool that another program started, found by its process id.
    explicit DesktopTool(DWORD processId)
    {
        m_info.dwProcessId = processId;
        m_info.hProcess = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
        if (!m_info.hProcess)
            ADD_FAILURE() << "cannot open the tool's process: error " << ::GetLastError();
    }
    ~DesktopTool()
    {
        ::FreeConsole();
        if (!m_info.hProcess)
            return;
        if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_info.hProcess, 99);
        if (m_info.hThread)
            ::CloseHandle(m_info.hThread);
        ::CloseHandle(m_info.hProcess);
    }
    DesktopTool(const DesktopTool&) = delete;
    DesktopTool& operator=(const DesktopTool&) = delete;

    bool Exited(DWORD timeoutMs) const { return ::WaitForSingleObject(m_info.hProcess, timeoutMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        ::GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

    // What its console window shows, line by line with trailing blanks removed;
    // empty until the tool has written something.
    std::vector<std::wstring> Screen()
    {
        if (!Attach())
            return {};
        HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        std::vector<std::wstring> lines;
        if (out != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(out, &info)) {
            for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
                std::wstring line(info.dwSize.X, L' ');
                DWORD read = 0;
                ::ReadConsoleOutputCharacterW(out, &line[0], info.dwSize.X, {0, y}, &read);
                line.resize(line.find_last_not_of(L' ') + 1);
                if (!line.empty())
                    lines.push_back(line);
            }
        }
        if (out != INVALID_HANDLE_VALUE)
            ::CloseHandle(out);
        return lines;
    }

    void PressKey(WORD key = VK_SPACE, wchar_t typed = L' ', DWORD modifiers = 0)
    {
        if (!Attach())
            return;
        HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        INPUT_RECORD records[2] = {};
        for (int i = 0; i < 2; ++i) {
            records[i].EventType = KEY_EVENT;
            records[i].Event.KeyEvent = {i == 0, 1, key, 0, {typed}, modifiers};
        }
        DWORD written = 0;
        ::WriteConsoleInputW(in, records, 2, &written);
        ::CloseHandle(in);
    }

    void Kill() { ::TerminateProcess(m_info.hProcess, 99); }

private:
    bool Attach()
    {
        if (m_attached)
            return true;
        ::FreeConsole();
        m_attached = ::AttachConsole(m_info.dwProcessId) != FALSE;
        return m_attached;
    }

    PROCESS_INFORMATION m_info{};
    bool m_attached = false;
};

bool Shows(DesktopTool& tool, const std::wstring& line, DWORD timeoutMs = 15000)
{
    return WaitFor([&] {
        for (const std::wstring& shown : tool.Screen())
            if (shown == line)
                return true;
        return false;
    }, timeoutMs);
}

// The whole text on the screen, its lines joined at blanks: a line longer than
// the window is broken at a blank, which the join puts back.
bool ShowsText(DesktopTool& tool, const std::wstring& text, DWORD timeoutMs = 15000)
{
    return WaitFor([&] {
        std::wstring joined;
        for (const std::wstring& line : tool.Screen())
            joined += (joined.empty() ? L"" : L" ") + line;
        return joined.find(text) != std::wstring::npos;
    }, timeoutMs);
}

std::string ScreenText(DesktopTool& tool)
{
    std::wstring joined;
    for (const std::wstring& line : tool.Screen())
        joined += line + L"\n";
    return Utf8(joined.empty() ? L"nothing" : joined);
}

// A file without a cross-reference table, whole otherwise: rebuilt, nothing lost.
const char kRepairableWithoutLoss[] =
    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

// The temporary copies in a folder, such as output.pdf.quorvel-<pid>-<n>.tmp.
size_t TemporaryFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    do
        ++count;
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
}

// A document of many small objects: copying it takes long enough to end the tool midway.
std::string ManyObjects(int count)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R /Many 4 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += std::to_string(5 + i) + " 0 R ";
    object(list + "]");
    for (int i = 0; i < count; ++i)
        object("<< /Index " + std::to_string(i) + " /Values [1 2 3 4 5 6 7 8] /Name (a string of text) >>");
    size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char row[21];
    for (size_t offset : offsets) {
        std::snprintf(row, sizeof row, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        pdf += row;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// The id of a running quorvel.exe, once one has started.
DWORD WaitForToolProcess()
{
    DWORD found = 0;
    WaitFor([&] {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
            if (_wcsicmp(entry.szExeFile, L"quorvel.exe") == 0)
                found = entry.th32ProcessID;
        ::CloseHandle(snapshot);
        return found != 0;
    }, 30000);
    return found;
}

// A folder whose path is `length` characters or more, made in steps.
std::wstring DeepFolder(const std::wstring& base, size_t length)
{
    std::wstring folder = base;
    ::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    while (folder.size() < length) {
        folder += L"\\a-folder-deep-down-" + std::to_wstring(folder.size());
        ::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    return folder;
}

bool CopyLong(const std::wstring& from, const std::wstring& to)
{
    return ::CopyFileW(from.c_str(), (L"\\\\?\\" + to).c_str(), FALSE) != FALSE;
}

std::string ReadLong(const std::wstring& path)
{
    return ReadFileBytes(L"\\\\?\\" + path);
}

}  // namespace

TEST(DesktopConsole, ACopyThatWorkedSaysWhereItWentAndTheWindowClosesByItself)
{
    TempDir temp;
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), (temp / L"chiffr\u00e9.pdf").c_str(), FALSE));
    DesktopTool tool(temp.Path(), L"\"chiffr\u00e9.pdf\" output output.pdf");
    ASSERT_TRUE(WaitFor([&] { return Exists(temp / L"output.pdf"); }, 30000)) << "no copy written";
    EXPECT_TRUE(Shows(tool, L"Saved output.pdf in " + temp.Path() + L" (1 page)"))
        << "the console shows: " << Utf8(tool.Screen().empty() ? L"nothing" : tool.Screen().back());
    EXPECT_TRUE(tool.Exited(30000)) << "the window stays";
    EXPECT_EQ(tool.ExitCode(), 0u);
    EXPECT_TRUE(Exists(temp / L"output.pdf"));
}

TEST(DesktopConsole, AFailureSaysWhatHappenedInTheConsolesOwnLettersAndWaitsForAKey)
{
    TempDir temp;
    MakeFolder(temp / L"Dossier \u00e9t\u00e9");
    DesktopTool tool(temp.Path(), L"\"Dossier \u00e9t\u00e9\" output output.pdf");
    // Still there long after a start and one failed look at a folder: waiting for a key.
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    EXPECT_TRUE(Shows(tool, L"quorvel: Dossier \u00e9t\u00e9 is a folder, not a PDF file"))
        << "the console shows: " << Utf8(tool.Screen().empty() ? L"nothing" : tool.Screen().front());
    EXPECT_TRUE(Shows(tool, L"Press any key to close this window."));
    EXPECT_FALSE(tool.Exited(0));
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000)) << "a key did not close it";
    EXPECT_EQ(tool.ExitCode(), 3u);
}

// Run by a script, by a program that starts hidden helpers, or from a console
// window that the desktop program did not open, the tool gives its exit status
// and never waits: nobody would see the console to press a key there.
TEST(DesktopConsole, StartedHiddenWithoutAWindowOrUnaskedItEndsWithoutWaiting)
{
    TempDir temp;
    MakeFolder(temp / L"Documents");
    WriteFileBytes(temp / L"no table.pdf", kRepairableWithoutLoss);
    struct Case {
        const char* how;
        DesktopTool::Start start;
    } cases[] = {
        {"hidden, as a script's Run(cmd, 0, True)", DesktopTool::Start::Hidden},
        {"without a console window", DesktopTool::Start::WithoutWindow},
        {"in a window of its own, the pause not asked for", DesktopTool::Start::Unasked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        {
            DesktopTool tool(temp.Path(), L"Documents output output.pdf", c.start);
            EXPECT_TRUE(tool.Exited(15000)) << "a failure waits for a key";
            EXPECT_EQ(tool.ExitCode(), 3u);
        }
        {
            DesktopTool tool(temp.Path(), L"\"no table.pdf\" output output.pdf", c.start);
            EXPECT_TRUE(tool.Exited(15000)) << "a copy with repairs waits for a key";
            EXPECT_EQ(tool.ExitCode(), 0u);
        }
        EXPECT_TRUE(Exists(temp / L"output.pdf"));
        ::DeleteFileW((temp / L"output.pdf").c_str());
    }
}

// Shift, Ctrl, Alt (the start of Alt+Tab), the Windows keys and the lock keys
// type nothing: the report stays until a key that does, or Enter or Escape.
TEST(DesktopConsole, TheWaitIgnoresModifierAndLockKeysAndEndsOnEnter)
{
    TempDir temp;
    MakeFolder(temp / L"Documents");
    for (WORD ending : {VK_RETURN, VK_ESCAPE}) {
        DesktopTool tool(temp.Path(), L"Documents output output.pdf");
        // Attached to only once past its start, where it asks whose console it is.
        EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
        ASSERT_TRUE(Shows(tool, L"Press any key to close this window.")) << ScreenText(tool);
        for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN, VK_APPS, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
            tool.PressKey(key, 0);
        EXPECT_FALSE(tool.Exited(2000)) << "a key that types nothing closed the window";
        tool.PressKey(ending, ending == VK_RETURN ? L'\r' : L'\x1b');
        EXPECT_TRUE(tool.Exited(30000)) << (ending == VK_RETURN ? "Enter" : "Escape") << " did not close it";
        EXPECT_EQ(tool.ExitCode(), 3u);
    }
}

// A viewer showing the last output.pdf keeps it from being replaced, which the
// system calls "access denied": the tool says the file is open elsewhere, and the
// earlier copy stays, with no temporary file beside it.
TEST(DesktopConsole, AnOutputOpenInAViewerIsKeptAndTheToolSaysToCloseIt)
{
    TempDir temp;
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), (temp / L"in.pdf").c_str(), FALSE));
    WriteFileBytes(temp / L"output.pdf", "the copy on show");
    // As viewers hold what they show: others may read it, nobody may delete it.
    HANDLE viewer = ::CreateFileW((temp / L"output.pdf").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    {
        DesktopTool tool(temp.Path(), L"in.pdf output output.pdf");
        EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
        EXPECT_TRUE(ShowsText(tool, L"quorvel: output.pdf is open in another program, which keeps it from being "
                                    L"replaced; close it there, then convert again"))
            << ScreenText(tool);
        tool.PressKey();
        EXPECT_TRUE(tool.Exited(30000));
        EXPECT_EQ(tool.ExitCode(), 6u);
    }
    ::CloseHandle(viewer);
    EXPECT_EQ(ReadFileBytes(temp / L"output.pdf"), "the copy on show");
    EXPECT_EQ(TemporaryFiles(temp.Path()), 0u);
}

// Closing the console, Ctrl+C or the task manager end the tool wherever it is;
// the copy it was writing goes with it, and the earlier output.pdf stays.
TEST(DesktopConsole, AToolEndedWhileWritingLeavesNoTemporaryFile)
{
    TempDir temp;
    WriteFileBytes(temp / L"many.pdf", ManyObjects(200000));
    WriteFileBytes(temp / L"output.pdf", "earlier copy");
    DesktopTool tool(temp.Path(), L"many.pdf output output.pdf", DesktopTool::Start::Unasked);
    ASSERT_TRUE(WaitFor([&] { return TemporaryFiles(temp.Path()) == 1; }, 60000)) << "no copy being written";
    ASSERT_FALSE(tool.Exited(0)) << "done before it could be ended";
    tool.Kill();
    ASSERT_TRUE(tool.Exited(30000));
    EXPECT_TRUE(WaitFor([&] { return TemporaryFiles(temp.Path()) == 0; }, 10000)) << "a temporary file left behind";
    EXPECT_EQ(ReadFileBytes(temp / L"output.pdf"), "earlier copy");
}

// Saved, but short of something the input listed: the Saved line comes first, what
// is missing under it, and the window stays for the person to read it.
TEST(DesktopConsole, ACopyThatLostContentSaysSavedThenWhatItLacksAndWaitsForAKey)
{
    TempDir temp;
    WriteFileBytes(temp / L"dangling.pdf",
                   "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                   "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                   "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >> endobj\n"
                   "trailer << /Root 1 0 R >>\n%%EOF\n");
    DesktopTool tool(temp.Path(), L"dangling.pdf output output.pdf");
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    std::vector<std::wstring> screen = tool.Screen();
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(Utf8(screen.front()), Utf8(L"Saved output.pdf in " + temp.Path() + L" (2 pages)"));
    // The table is rebuilt first (the file has none), and told so; the page
    // that names nothing keeps its place, empty, and the loss is said in words.
    EXPECT_TRUE(ShowsText(tool, L"warning: object 2: page 4 0 R names no object in the file; kept as an empty page"))
        << ScreenText(tool);
    EXPECT_TRUE(ShowsText(tool, L"quorvel: 1 of 2 pages is empty: damage left nothing of its page object"))
        << ScreenText(tool);
    EXPECT_EQ(Utf8(screen.back()), "Press any key to close this window.");
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000));
    EXPECT_EQ(tool.ExitCode(), 0u);
}

// Repairs are for reading: the window stays until a key is pressed, as after a loss.
TEST(DesktopConsole, ACopyWithRepairsSaysSavedThenTheRepairsAndWaitsForAKey)
{
    TempDir temp;
    WriteFileBytes(temp / L"no table.pdf", kRepairableWithoutLoss);
    DesktopTool tool(temp.Path(), L"\"no table.pdf\" output output.pdf");
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    std::vector<std::wstring> screen = tool.Screen();
    ASSERT_GE(screen.size(), 3u) << ScreenText(tool);
    EXPECT_EQ(Utf8(screen.front()), Utf8(L"Saved output.pdf in " + temp.Path() + L" (1 page)"));
    EXPECT_EQ(Utf8(screen[1]).rfind("warning: ", 0), 0u) << ScreenText(tool);
    EXPECT_EQ(Utf8(screen.back()), "Press any key to close this window.");
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000)) << "a key did not close it";
    EXPECT_EQ(tool.ExitCode(), 0u);
}

// An output.pdf already there: replaced, and said so; marked read-only, left alone.
TEST(DesktopConsole, AnEarlierOutputPdfIsReplacedSayingSoUnlessItIsReadOnly)
{
    TempDir temp;
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), (temp / L"in.pdf").c_str(), FALSE));
    WriteFileBytes(temp / L"output.pdf", "the user's own file");
    {
        DesktopTool tool(temp.Path(), L"in.pdf output output.pdf");
        // Attached to only once past its start, when it has replaced the file.
        ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(temp / L"output.pdf").substr(0, 5) == "%PDF-"; }, 30000));
        EXPECT_TRUE(ShowsText(tool, L"Saved output.pdf in " + temp.Path() + L" (1 page); replaced the earlier output.pdf"))
            << ScreenText(tool);
        EXPECT_TRUE(tool.Exited(30000));
        EXPECT_EQ(tool.ExitCode(), 0u);
    }
    EXPECT_EQ(ReadFileBytes(temp / L"output.pdf").substr(0, 5), "%PDF-");

    WriteFileBytes(temp / L"output.pdf", "read-only");
    ASSERT_TRUE(::SetFileAttributesW((temp / L"output.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
    {
        DesktopTool tool(temp.Path(), L"in.pdf output output.pdf");
        EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
        EXPECT_TRUE(ShowsText(tool, L"quorvel: output.pdf is read-only; quorvel does not replace it")) << ScreenText(tool);
        tool.PressKey();
        EXPECT_TRUE(tool.Exited(30000));
        EXPECT_EQ(tool.ExitCode(), 6u);
    }
    EXPECT_EQ(ReadFileBytes(temp / L"output.pdf"), "read-only");
    ::SetFileAttributesW((temp / L"output.pdf").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names handed over in the long form are told as a person writes them.
TEST(DesktopConsole, ErrorLinesTellLongFormNamesWithoutTheirPrefix)
{
    TempDir temp;
    DesktopTool tool(temp.Path(), L"\"\\\\?\\" + temp.Path() + L"\\gone\\missing.pdf\" output output.pdf");
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    EXPECT_TRUE(ShowsText(tool, L"quorvel: " + temp.Path() + L"\\gone\\missing.pdf was not found")) << ScreenText(tool);
    EXPECT_FALSE(ShowsText(tool, L"\\\\?\\", 0)) << ScreenText(tool);
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000));
    EXPECT_EQ(tool.ExitCode(), 3u);
}

// The system's short name of the input is the input too.
TEST(DesktopConsole, TheInputsShortNameAsOutputIsRefusedAndTheOriginalKept)
{
    TempDir temp;
    std::wstring original = temp / L"original document.pdf";
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), original.c_str(), FALSE));
    std::string before = ReadFileBytes(original);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(original.c_str(), shortName, MAX_PATH), 0u);
    std::wstring shortOnly = std::wstring(shortName).substr(std::wstring(shortName).rfind(L'\\') + 1);
    ASSERT_NE(Utf8(shortOnly), "original document.pdf") << "no short name here";
    DesktopTool tool(temp.Path(), L"\"original document.pdf\" output " + shortOnly);
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    EXPECT_TRUE(Shows(tool, L"quorvel: " + shortOnly + L" is the input file itself; give the copy another name"));
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000));
    EXPECT_EQ(tool.ExitCode(), 6u);
    EXPECT_TRUE(ReadFileBytes(original) == before) << "the original changed";
}

// The whole road from the window, with the real tool beside the program.
class DesktopRoad : public testing::Test {
protected:
    void SetUp() override
    {
        MakeFolder(App());
        CopyInto(Dist() + L"\\quorvel-gui.exe", App());
        CopyInto(Dist() + L"\\quorvel.exe", App());
    }
    std::wstring App() const { return m_temp / L"app"; }
    void Convert(const std::wstring& path)
    {
        Gui gui(App() + L"\\quorvel-gui.exe", m_temp.Path());
        ASSERT_TRUE(gui.Main());
        SetText(gui.Edit(), path);
        ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
        ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return ::WaitForToolProcess() != 0; }, 30000));
    }
    TempDir m_temp;
};

// The chosen file is itself named output.pdf: the tool refuses, says why and waits.
TEST_F(DesktopRoad, AFileNamedOutputPdfIsLeftAsItWasAndTheConsoleSaysWhy)
{
    std::wstring original = m_temp / L"output.pdf";
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\hybrid-xref.pdf").c_str(), original.c_str(), FALSE));
    std::string before = ReadFileBytes(original);
    Convert(original);
    DesktopTool tool(WaitForToolProcess());
    // Still there long after its start: waiting for a key (and past asking whose console it is).
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    EXPECT_TRUE(Shows(tool, L"quorvel: output.pdf is the input file itself; give the copy another name", 60000))
        << "the console shows: " << Utf8(tool.Screen().empty() ? L"nothing" : tool.Screen().front());
    EXPECT_TRUE(Shows(tool, L"Press any key to close this window.", 60000));
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000));
    EXPECT_EQ(tool.ExitCode(), 6u);
    EXPECT_TRUE(ReadFileBytes(original) == before) << "the original changed";
}

// The file's folder renamed after its path was typed: the tool says the file is
// missing, and reads and writes nothing in the program's own current folder,
// though a file of the same name lies there.
TEST_F(DesktopRoad, AFolderGoneBeforeConvertLeavesTheCurrentFolderAlone)
{
    MakeFolder(m_temp / L"folder");
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), (m_temp / L"folder\\doc.pdf").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((CorpusFolder() + L"\\qpdf\\minimal.pdf").c_str(), (m_temp / L"doc.pdf").c_str(), FALSE));
    Gui gui(App() + L"\\quorvel-gui.exe", m_temp.Path());
    ASSERT_TRUE(gui.Main());
    std::wstring typed = m_temp / L"folder\\doc.pdf";
    SetText(gui.Edit(), typed);
    ASSERT_TRUE(::IsWindowEnabled(gui.Convert()));
    ASSERT_TRUE(::MoveFileW((m_temp / L"folder").c_str(), (m_temp / L"moved").c_str()));
    ::PostMessageW(gui.Convert(), BM_CLICK, 0, 0);
    DesktopTool tool(WaitForToolProcess());
    EXPECT_FALSE(tool.Exited(5000)) << "closed before a key was pressed";
    EXPECT_TRUE(ShowsText(tool, L"quorvel: " + typed + L" was not found", 60000)) << ScreenText(tool);
    tool.PressKey();
    EXPECT_TRUE(tool.Exited(30000));
    EXPECT_EQ(tool.ExitCode(), 3u);
    EXPECT_FALSE(Exists(m_temp / L"output.pdf")) << "written in the program's current folder";
    EXPECT_FALSE(Exists(m_temp / L"moved\\output.pdf"));
}

// Beside a file deeper than a working folder can be, the copy lands as anywhere else,
// and an output.pdf already there is replaced only by a complete copy.
TEST_F(DesktopRoad, FilesInFoldersOfAnyDepthGetTheirCopyBesideThem)
{
    for (size_t depth : {300, 1000}) {
        SCOPED_TRACE(std::to_string(depth) + " characters deep");
        std::wstring folder = DeepFolder(m_temp / (L"d" + std::to_wstring(depth)), depth);
        std::wstring pdf = folder + L"\\level6.pdf", broken = folder + L"\\broken.pdf";
        std::wstring output = folder + L"\\output.pdf";
        ASSERT_TRUE(CopyLong(CorpusFolder() + L"\\qpdf\\minimal.pdf", pdf));
        WriteFileBytes(L"\\\\?\\" + broken, "just text, no PDF");
        WriteFileBytes(L"\\\\?\\" + output, "old copy");

        Convert(broken);
        {
            DesktopTool tool(WaitForToolProcess());
            EXPECT_FALSE(tool.Exited(5000)) << "a failure closed before a key was pressed";
            EXPECT_TRUE(Shows(tool, L"Press any key to close this window.", 60000));
            tool.PressKey();
            EXPECT_TRUE(tool.Exited(30000));
        }
        EXPECT_EQ(ReadLong(output), "old copy") << "a failed copy replaced the old one";

        Convert(pdf);
        {
            DesktopTool tool(WaitForToolProcess());
            EXPECT_TRUE(tool.Exited(30000));
            EXPECT_EQ(tool.ExitCode(), 0u);
        }
        std::string copy = ReadLong(output);
        EXPECT_EQ(copy.substr(0, 5), "%PDF-");
        EXPECT_NE(copy.find("%%EOF"), std::string::npos);
        EXPECT_FALSE(Exists(App() + L"\\output.pdf")) << "written beside the program";
        EXPECT_FALSE(Exists(m_temp / L"output.pdf")) << "written in the program's working folder";
    }
}
