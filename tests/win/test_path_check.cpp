// Whether the path field names something that exists, for paths whose answer can
// take a network's timeout: through a check that answers only when the test lets
// it, as a look at an unreachable server does.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "in_process.h"
#include "path_check.h"

using namespace harness;

namespace {

// Paths starting with two backslashes stand for the network here; a look at one
// waits until the test opens the gate, and finds the file when its name says "present".
class Gate {
public:
    static Gate& Instance()
    {
        static Gate gate;
        return gate;
    }
    void Close() { ::ResetEvent(m_open); }
    void Open() { ::SetEvent(m_open); }
    bool Look(const CString& path)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_looked.push_back(path.c_str());
            m_mostAtOnce = std::max(m_mostAtOnce, ++m_running);
        }
        ::WaitForSingleObject(m_open, 60000);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        return std::wstring(path.c_str()).find(L"present") != std::wstring::npos;
    }
    std::vector<std::wstring> Looked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_looked;
    }
    int Running()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }
    int MostAtOnce()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostAtOnce;
    }
    void Reset()
    {
        Open();
        WaitFor([&] { return Running() == 0; });
        std::lock_guard<std::mutex> lock(m_mutex);
        m_looked.clear();
        m_mostAtOnce = 0;
        Close();
    }

private:
    Gate() : m_open(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HANDLE m_open;
    std::mutex m_mutex;
    std::vector<std::wstring> m_looked;
    int m_running = 0;
    int m_mostAtOnce = 0;
};

bool OnNetwork(const CString& path)
{
    return std::wstring(path.c_str()).rfind(L"\\\\", 0) == 0;
}

bool Exists(const CString& path)
{
    return OnNetwork(path) ? Gate::Instance().Look(path) : paths::Exists(path);
}

// The answers posted back, as a window takes them.
std::vector<bool> TakeAnswers(CPathCheck& check, HWND window, size_t looksExpected)
{
    std::vector<bool> taken;
    WaitFor([&] {
        MSG msg;
        while (::PeekMessageW(&msg, window, CPathCheck::kAnswerMessage, CPathCheck::kAnswerMessage, PM_REMOVE)) {
            bool exists = false;
            if (check.TakeAnswer(window, msg.wParam, msg.lParam, exists))
                taken.push_back(exists);
        }
        return Gate::Instance().Looked().size() >= looksExpected && Gate::Instance().Running() == 0 && !taken.empty();
    });
    return taken;
}

class NetworkPaths : public testing::Test {
protected:
    void SetUp() override { Gate::Instance().Reset(); }
    void TearDown() override { Gate::Instance().Reset(); }
};

// The window under test with the check above in place of the system's.
class DialogWithSlowNetwork : public CquorvelDlg {
public:
    DialogWithSlowNetwork() { m_pathCheck = CPathCheck(Exists, OnNetwork); }
};

}  // namespace

TEST_F(NetworkPaths, TheCheckAnswersLaterAndOnlyForTheLatestPath)
{
    HWND window = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    CPathCheck check(Exists, OnNetwork);

    // Asked while the look cannot finish: the question is answered later.
    EXPECT_EQ(check.Ask(window, L"\\\\server\\share\\present.pdf"), CPathCheck::Answer::Pending);
    EXPECT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
    // More keystrokes meanwhile: no second look at once; the last text is looked at next.
    EXPECT_EQ(check.Ask(window, L"\\\\server\\share\\present.pd"), CPathCheck::Answer::Pending);
    EXPECT_EQ(check.Ask(window, L"\\\\server\\share\\absent.pdf"), CPathCheck::Answer::Pending);
    Gate::Instance().Open();
    std::vector<bool> answers = TakeAnswers(check, window, 2);
    EXPECT_EQ(answers, std::vector<bool>{false}) << "only the answer for the latest path counts";
    std::vector<std::wstring> looked = Gate::Instance().Looked();
    ASSERT_EQ(looked.size(), 2u);
    EXPECT_EQ(Utf8(looked.back()), "\\\\server\\share\\absent.pdf");
    EXPECT_EQ(Gate::Instance().MostAtOnce(), 1);

    // A local path answers at once, by the system's check, and a late network answer is dropped.
    Gate::Instance().Reset();
    EXPECT_EQ(check.Ask(window, L"\\\\server\\share\\present.pdf"), CPathCheck::Answer::Pending);
    TempDir temp;
    WriteFileBytes(temp / L"local.pdf", "%PDF-1.4\n");
    EXPECT_EQ(check.Ask(window, (temp / L"local.pdf").c_str()), CPathCheck::Answer::Yes);
    EXPECT_EQ(check.Ask(window, (temp / L"missing.pdf").c_str()), CPathCheck::Answer::No);
    Gate::Instance().Open();
    EXPECT_TRUE(WaitFor([] { return Gate::Instance().Running() == 0; }));
    MSG msg;
    ASSERT_TRUE(WaitFor([&] { return ::PeekMessageW(&msg, window, CPathCheck::kAnswerMessage, CPathCheck::kAnswerMessage, PM_REMOVE) != FALSE; }));
    bool exists = false;
    EXPECT_FALSE(check.TakeAnswer(window, msg.wParam, msg.lParam, exists)) << "a late answer changed the state";
    ::DestroyWindow(window);
}

TEST_F(NetworkPaths, TypingANetworkPathLeavesTheWindowAnsweringAndConvertFollowsTheAnswer)
{
    InProcessDialogOf<DialogWithSlowNetwork> dialog(Dist() + L"\\quorvel-gui.exe");
    ASSERT_TRUE(dialog.Hwnd());
    HWND edit = ::GetDlgItem(dialog.Hwnd(), 1000), convert = ::GetDlgItem(dialog.Hwnd(), 1001);
    auto type = [&](const std::wstring& text) {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 20000,
                                     &result) != 0;
    };
    for (const wchar_t* name : {L"present.pdf", L"absent.pdf"}) {
        SCOPED_TRACE(Utf8(name));
        Gate::Instance().Reset();
        ASSERT_TRUE(type(std::wstring(L"\\\\unreachable\\share\\") + name)) << "the window did not answer";
        EXPECT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
        // Still looking, and the window answers meanwhile; Convert waits, disabled.
        DWORD_PTR result = 0;
        EXPECT_NE(::SendMessageTimeoutW(dialog.Hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result), 0);
        EXPECT_EQ(Gate::Instance().Running(), 1);
        EXPECT_FALSE(::IsWindowEnabled(convert));
        Gate::Instance().Open();
        bool present = std::wstring(name) == L"present.pdf";
        EXPECT_TRUE(WaitFor([&] { return Gate::Instance().Running() == 0 && (::IsWindowEnabled(convert) != FALSE) == present; }))
            << "Convert does not follow the answer";
    }

    // A local path is answered at once, exactly as before.
    TempDir temp;
    WriteFileBytes(temp / L"local.pdf", "%PDF-1.4\n");
    Gate::Instance().Reset();
    ASSERT_TRUE(type(L"\\\\unreachable\\share\\present.pdf"));
    ASSERT_TRUE(type(temp / L"local.pdf"));
    EXPECT_TRUE(::IsWindowEnabled(convert));
    ASSERT_TRUE(type(temp / L"missing.pdf"));
    EXPECT_FALSE(::IsWindowEnabled(convert));
    // The network answer that comes after it changes nothing.
    Gate::Instance().Open();
    EXPECT_TRUE(WaitFor([] { return Gate::Instance().Running() == 0; }));
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(dialog.Hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result);
    EXPECT_FALSE(::IsWindowEnabled(convert));
}

// What counts as a network path, in the forms a user types.
TEST(NetworkPathForms, SharesInEveryFormAreOnTheNetworkLocalDrivesAreNot)
{
    struct Case {
        const wchar_t* path;
        bool network;
    } cases[] = {
        {L"\\\\server\\share\\a.pdf", true},
        {L"//server/share/a.pdf", true},
        {L"\\\\?\\UNC\\server\\share\\a.pdf", true},
        {L"\\\\.\\UNC\\server\\share\\a.pdf", true},
        {L"C:\\windows\\a.pdf", false},
        {L"\\\\?\\C:\\windows\\a.pdf", false},
        {L"\\\\.\\C:\\windows\\a.pdf", false},
        {L"relative.pdf", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths::IsOnNetwork(c.path), c.network) << Utf8(c.path);
}
