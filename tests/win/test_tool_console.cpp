// The tool as Convert starts it: with a console window of its own. A copy that
// worked says where it went and the window closes by itself; a failure stays
// until a key is pressed.
#include <gtest/gtest.h>

#include "harness.h"

using namespace harness;

namespace {

// quorvel.exe started in a console of its own, as the shell starts it from the desktop.
// Reading that console means attaching to it, which makes the tool one of two
// processes there; the tool asks only at its start, so the tests attach once
// they have seen it past that point.
class DesktopTool {
public:
    DesktopTool(const std::wstring& folder, const std::wstring& arguments)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + Dist() + L"\\quorvel.exe\" " + arguments;
        if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                              folder.c_str(), &startup, &m_info))
            ADD_FAILURE() << "cannot start the tool: error " << ::GetLastError();
    }
    ~DesktopTool()
    {
        ::FreeConsole();
        if (!m_info.hProcess)
            return;
        if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_info.hProcess, 99);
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

    void PressKey()
    {
        if (!Attach())
            return;
        HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        INPUT_RECORD records[2] = {};
        for (int i = 0; i < 2; ++i) {
            records[i].EventType = KEY_EVENT;
            records[i].Event.KeyEvent = {i == 0, 1, VK_SPACE, 0, {L' '}, 0};
        }
        DWORD written = 0;
        ::WriteConsoleInputW(in, records, 2, &written);
        ::CloseHandle(in);
    }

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

bool Shows(DesktopTool& tool, const std::wstring& line)
{
    return WaitFor([&] {
        for (const std::wstring& shown : tool.Screen())
            if (shown == line)
                return true;
        return false;
    });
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
