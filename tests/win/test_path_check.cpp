// The window on a share that answers slowly, as an unreachable server does: the
// check while typing, Convert and Browse. Wine reads \\server\share as the folder
// dosdevices\unc\server\share of its prefix, so the tests make real shares there;
// every look at the share "quorvel-slow" waits until the test opens a gate, and
// the gate notes which thread looked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "in_process.h"
#include "path_check.h"
#include "resource.h"

using namespace harness;

namespace {

const wchar_t kSlowShare[] = L"\\\\quorvel-slow\\share";
const wchar_t kFastShare[] = L"\\\\quorvel-fast\\share";

const wchar_t kSlowProgramFolder[] = L"slow-program";

bool AnswersSlowly(const CString& path)
{
    CString start = path.Left(14);
    return ::CompareStringOrdinal(start.c_str(), -1, L"\\\\quorvel-slow", -1, TRUE) == CSTR_EQUAL ||
           std::wstring(path.c_str()).find(std::wstring(L"\\") + kSlowProgramFolder + L"\\") != std::wstring::npos;
}

class Gate {
public:
    static Gate& Instance()
    {
        static Gate gate;
        return gate;
    }
    void Close() { ::ResetEvent(m_open); }
    void Open() { ::SetEvent(m_open); }
    // Waits for the gate when the path is on the slow share.
    void Pass(const CString& path) { Pass(path.c_str()); }
    void Pass(const wchar_t* path)
    {
        if (!AnswersSlowly(path))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_looked.push_back(path);
            m_threads.push_back(::GetCurrentThreadId());
            m_mostAtOnce = std::max(m_mostAtOnce, ++m_running);
        }
        ::WaitForSingleObject(m_open, 60000);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
    }
    std::vector<std::wstring> Looked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_looked;
    }
    bool LookedFrom(DWORD thread)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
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
        m_threads.clear();
        m_mostAtOnce = 0;
        Close();
    }

private:
    Gate() : m_open(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HANDLE m_open;
    std::mutex m_mutex;
    std::vector<std::wstring> m_looked;
    std::vector<DWORD> m_threads;
    int m_running = 0;
    int m_mostAtOnce = 0;
};

// The program's own looks (paths::Exists and IsFolder ask GetFileAttributesW) go
// through the gate, on whatever thread they are made: this test program's import
// of the call is pointed at one that passes the gate first.
using GetAttributesFunction = DWORD(WINAPI*)(LPCWSTR);
GetAttributesFunction g_getAttributes = nullptr;

DWORD WINAPI GetAttributesThroughTheGate(LPCWSTR path)
{
    Gate::Instance().Pass(path);
    return g_getAttributes(path);
}

void PassLooksThroughTheGate()
{
    if (g_getAttributes)
        return;
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetFileAttributesW") != 0)
                continue;
            DWORD protection = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            g_getAttributes = reinterpret_cast<GetAttributesFunction>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&GetAttributesThroughTheGate);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
}

// The shell looks at the program and at the folder it starts in.
void SlowOpen(const CString& program, const CString& parameters, const CString& folder)
{
    Gate::Instance().Pass(folder.IsEmpty() ? program : folder);
    filecalls::Open(program, parameters, folder);
}

// The system's calls, the shell's start slowed down like the looks.
FileCalls SlowCalls()
{
    FileCalls calls;
    calls.open = SlowOpen;
    return calls;
}

// The prefix's folder for \\server\share, as the Windows side names it.
std::wstring ShareFolder(const std::wstring& share)
{
    wchar_t prefix[4096] = {};
    if (!::GetEnvironmentVariableW(L"WINEPREFIX", prefix, 4096))
        return L"";
    std::wstring folder = std::wstring(L"Z:") + prefix + L"\\dosdevices\\unc" + share.substr(1);
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder;
}

void MakeFolders(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
}

// The two shares with a file on each, made for one test and emptied after it.
class SlowShare : public testing::Test {
protected:
    void SetUp() override
    {
        PassLooksThroughTheGate();
        Gate::Instance().Reset();
        Gate::Instance().Open();
        for (const wchar_t* share : {kSlowShare, kFastShare}) {
            std::wstring folder = ShareFolder(share);
            ASSERT_FALSE(folder.empty()) << "WINEPREFIX is not set";
            MakeFolders(folder);
            WriteFileBytes(folder + L"\\present.pdf", "%PDF-1.4\n");
            ASSERT_TRUE(Exists(std::wstring(share) + L"\\present.pdf")) << "Wine does not read " << Utf8(folder);
        }
        Gate::Instance().Reset();
    }
    void TearDown() override
    {
        Gate::Instance().Reset();
        for (const wchar_t* share : {kSlowShare, kFastShare})
            ::DeleteFileW((ShareFolder(share) + L"\\present.pdf").c_str());
    }
};

// The answers posted back, as a window takes them, until `enough` holds.
std::vector<bool> TakeAnswers(CPathCheck& check, HWND window, const std::function<bool(const std::vector<bool>&)>& enough)
{
    std::vector<bool> taken;
    WaitFor([&] {
        MSG msg;
        while (::PeekMessageW(&msg, window, CPathCheck::kAnswerMessage, CPathCheck::kAnswerMessage, PM_REMOVE)) {
            bool exists = false;
            if (check.TakeAnswer(window, msg.wParam, msg.lParam, exists))
                taken.push_back(exists);
        }
        return enough(taken);
    });
    return taken;
}

std::wstring On(const wchar_t* share, const wchar_t* name) { return std::wstring(share) + L"\\" + name; }

}  // namespace

TEST_F(SlowShare, ANewerPathIsLookedAtWithoutWaitingBehindAnOlderOne)
{
    HWND window = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    CPathCheck check(SlowCalls());

    // A look at the slow share hangs; the path typed after it is answered meanwhile.
    EXPECT_EQ(check.Ask(window, On(kSlowShare, L"present.pdf").c_str()), CPathCheck::Answer::Pending);
    ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
    CString fast = On(kFastShare, L"present.pdf").c_str();
    EXPECT_EQ(check.Ask(window, fast), CPathCheck::Answer::Pending);
    EXPECT_TRUE(check.Pending());
    std::vector<bool> answers = TakeAnswers(check, window, [](const std::vector<bool>& a) { return !a.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(Gate::Instance().Running(), 1) << "the newer path waited for the older look";
    EXPECT_FALSE(check.Pending());
    EXPECT_TRUE(check.Found(fast));

    // Names typed in a row: only the last is looked at, the half-typed ones are not.
    for (const wchar_t* name : {L"a", L"ab", L"absent.pdf"})
        EXPECT_EQ(check.Ask(window, On(kSlowShare, name).c_str()), CPathCheck::Answer::Pending);
    ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 2; }));
    ::Sleep(3 * CPathCheck::kTypingPause);
    std::vector<std::wstring> looked = Gate::Instance().Looked();
    ASSERT_EQ(looked.size(), 2u);
    EXPECT_EQ(Utf8(looked.back()), Utf8(On(kSlowShare, L"absent.pdf")));

    // The gate opens: the late answer for the first path does not count; the last one does.
    Gate::Instance().Open();
    answers = TakeAnswers(check, window, [](const std::vector<bool>& a) { return !a.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(check.Found(On(kSlowShare, L"absent.pdf").c_str()));

    // A local path answers at once.
    TempDir temp;
    WriteFileBytes(temp / L"local.pdf", "%PDF-1.4\n");
    EXPECT_EQ(check.Ask(window, (temp / L"local.pdf").c_str()), CPathCheck::Answer::Yes);
    EXPECT_EQ(check.Ask(window, (temp / L"missing.pdf").c_str()), CPathCheck::Answer::No);
    EXPECT_FALSE(check.Pending());
    ::DestroyWindow(window);
}

// No more than a few threads hang at once: beyond them the latest path waits for
// one of them to end, and is looked at then.
TEST_F(SlowShare, AtMostAFewLooksHangAtOnce)
{
    HWND window = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    CPathCheck check(SlowCalls());
    for (UINT i = 1; i <= CPathCheck::kMostLooks; ++i) {
        std::wstring name = L"hanging" + std::to_wstring(i) + L".pdf";
        EXPECT_EQ(check.Ask(window, On(kSlowShare, name.c_str()).c_str()), CPathCheck::Answer::Pending);
        ASSERT_TRUE(WaitFor([&] { return Gate::Instance().Running() == static_cast<int>(i); }));
    }
    CString last = On(kSlowShare, L"present.pdf").c_str();
    EXPECT_EQ(check.Ask(window, last), CPathCheck::Answer::Pending);
    ::Sleep(3 * CPathCheck::kTypingPause);
    EXPECT_EQ(Gate::Instance().Looked().size(), CPathCheck::kMostLooks);
    Gate::Instance().Open();
    std::vector<bool> answers = TakeAnswers(check, window, [](const std::vector<bool>& a) { return !a.empty(); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(Utf8(Gate::Instance().Looked().back()), Utf8(last.c_str()));
    EXPECT_EQ(Gate::Instance().MostAtOnce(), static_cast<int>(CPathCheck::kMostLooks));
    ::DestroyWindow(window);
}

// F1 looks for the help file beside the program, which may be on a share: the
// window's thread takes its messages while the look hangs.
TEST_F(SlowShare, TheHelpFileIsLookedForWhileTheWindowAnswers)
{
    HWND window = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    bool answered = false;
    std::thread asker([&] {
        WaitFor([] { return Gate::Instance().Running() == 1; });
        DWORD_PTR result = 0;
        answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) != 0 &&
                   Gate::Instance().Running() == 1;
        Gate::Instance().Open();
    });
    EXPECT_TRUE(paths::ExistsKeepingWindowsAnswering(On(kSlowShare, L"present.pdf").c_str()));
    asker.join();
    EXPECT_TRUE(answered) << "the window's thread waited for the share";
    EXPECT_FALSE(paths::ExistsKeepingWindowsAnswering(On(kSlowShare, L"absent.pdf").c_str()));
    ::DestroyWindow(window);
}

namespace {

// The window under test with the slow share's calls in place of the system's, and
// the stand-in tool of the test as the tool beside it.
std::wstring g_toolPath;

class DialogOnSlowShare : public CquorvelDlg {
public:
    DialogOnSlowShare() : CquorvelDlg(SlowCalls()) { m_toolPath = g_toolPath.c_str(); }
};

struct Launch {
    std::wstring arguments;
    std::wstring folder;
};

std::vector<Launch> ReadRecord(const std::wstring& path)
{
    std::vector<Launch> launches;
    std::wistringstream in(Wide(ReadFileBytes(path)));
    std::wstring line;
    Launch current;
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
        }
    }
    return launches;
}

bool Answers(HWND window)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) != 0;
}

bool Type(HWND edit, const std::wstring& text)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 20000,
                                 &result) != 0;
}

std::wstring ResourceText(UINT id)
{
    HMODULE exe = ::LoadLibraryExW((Dist() + L"\\quorvel-gui.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    wchar_t text[256] = {};
    ::LoadStringW(exe, id, text, 256);
    ::FreeLibrary(exe);
    return text;
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// A visible window of the dialog's thread, other than the dialog, with this caption.
HWND WindowOfThread(HWND dialog, const std::wstring& caption, DWORD timeoutMs = 15000)
{
    HWND found = nullptr;
    WaitFor([&] {
        std::vector<HWND> windows;
        ::EnumThreadWindows(::GetWindowThreadProcessId(dialog, nullptr), CollectWindow, reinterpret_cast<LPARAM>(&windows));
        for (HWND hwnd : windows)
            if (hwnd != dialog && ::IsWindowVisible(hwnd) && GetText(hwnd) == caption)
                return (found = hwnd) != nullptr;
        return false;
    }, timeoutMs);
    return found;
}

// The program in a folder that answers as slowly as the share, with the stand-in
// tool beside it. (Wine starts no program from a share.)
class SlowShareWindow : public SlowShare {
protected:
    void SetUp() override
    {
        SlowShare::SetUp();
        MakeFolder(App());
        CopyInto(TestBinaries() + L"\\fake-tool.exe", App(), L"quorvel.exe");
        g_toolPath = App() + L"\\quorvel.exe";
    }
    std::wstring App() const { return m_temp / kSlowProgramFolder; }
    std::wstring Record() const { return App() + L"\\record.txt"; }
    TempDir m_temp;
};

}  // namespace

TEST_F(SlowShareWindow, TypingShowsTheLookUnderWayAndConvertFollowsItsAnswer)
{
    InProcessDialogOf<DialogOnSlowShare> dialog(Dist() + L"\\quorvel-gui.exe");
    ASSERT_TRUE(dialog.Hwnd());
    HWND edit = ::GetDlgItem(dialog.Hwnd(), IDC_PATH), convert = ::GetDlgItem(dialog.Hwnd(), IDC_CONVERT);
    HWND status = ::GetDlgItem(dialog.Hwnd(), IDC_STATUS);
    std::wstring looking = ResourceText(IDS_LOOKING);
    ASSERT_FALSE(looking.empty());
    for (const wchar_t* name : {L"present.pdf", L"absent.pdf"}) {
        SCOPED_TRACE(Utf8(name));
        Gate::Instance().Reset();
        ASSERT_TRUE(Type(edit, On(kSlowShare, name))) << "the window did not answer";
        EXPECT_EQ(Utf8(GetText(status)), Utf8(looking));
        ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
        // Still looking, and the window answers meanwhile; Convert waits, disabled.
        EXPECT_TRUE(Answers(dialog.Hwnd()));
        EXPECT_EQ(Gate::Instance().Running(), 1);
        EXPECT_FALSE(::IsWindowEnabled(convert));
        EXPECT_EQ(Utf8(GetText(status)), Utf8(looking));
        Gate::Instance().Open();
        bool present = std::wstring(name) == L"present.pdf";
        EXPECT_TRUE(WaitFor([&] { return (::IsWindowEnabled(convert) != FALSE) == present && GetText(status).empty(); }))
            << "Convert does not follow the answer, or the look still shows";
    }

    // A local path is answered at once, and a late answer from the share changes nothing.
    TempDir temp;
    WriteFileBytes(temp / L"local.pdf", "%PDF-1.4\n");
    Gate::Instance().Reset();
    ASSERT_TRUE(Type(edit, On(kSlowShare, L"present.pdf")));
    ASSERT_TRUE(Type(edit, temp / L"local.pdf"));
    EXPECT_TRUE(::IsWindowEnabled(convert));
    EXPECT_TRUE(GetText(status).empty());
    ASSERT_TRUE(Type(edit, temp / L"missing.pdf"));
    EXPECT_FALSE(::IsWindowEnabled(convert));
    Gate::Instance().Open();
    ::Sleep(3 * CPathCheck::kTypingPause);
    EXPECT_TRUE(Answers(dialog.Hwnd()));
    EXPECT_FALSE(::IsWindowEnabled(convert));
    EXPECT_FALSE(Gate::Instance().LookedFrom(::GetWindowThreadProcessId(dialog.Hwnd(), nullptr)));
}

// The program and the file both slow to answer: Convert starts the tool in the
// share's folder while the window answers, and shows the start.
TEST_F(SlowShareWindow, ConvertStartsTheToolWhileTheWindowAnswers)
{
    InProcessDialogOf<DialogOnSlowShare> dialog(Dist() + L"\\quorvel-gui.exe");
    ASSERT_TRUE(dialog.Hwnd());
    HWND edit = ::GetDlgItem(dialog.Hwnd(), IDC_PATH), convert = ::GetDlgItem(dialog.Hwnd(), IDC_CONVERT);
    HWND status = ::GetDlgItem(dialog.Hwnd(), IDC_STATUS);
    std::wstring starting = ResourceText(IDS_STARTING);
    ASSERT_FALSE(starting.empty());
    Gate::Instance().Open();
    ASSERT_TRUE(Type(edit, On(kSlowShare, L"present.pdf")));
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(convert) != FALSE; }));

    Gate::Instance().Reset();
    ::PostMessageW(convert, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
    EXPECT_TRUE(Answers(dialog.Hwnd())) << "Convert holds the window";
    EXPECT_EQ(Gate::Instance().Running(), 1);
    EXPECT_EQ(Utf8(GetText(status)), Utf8(starting));
    EXPECT_TRUE(ReadRecord(Record()).empty());
    Gate::Instance().Open();
    std::vector<Launch> launches;
    ASSERT_TRUE(WaitFor([&] { return (launches = ReadRecord(Record())).size() == 1; }));
    EXPECT_EQ(Utf8(launches[0].arguments), "\"present.pdf\" output output.pdf");
    EXPECT_EQ(Utf8(launches[0].folder), Utf8(kSlowShare));
    EXPECT_TRUE(WaitFor([&] { return GetText(status).empty(); }));

    // Two clicks, two tools, on the slow share too.
    Gate::Instance().Reset();
    ::PostMessageW(convert, BM_CLICK, 0, 0);
    ::PostMessageW(convert, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 2; }));
    EXPECT_TRUE(Answers(dialog.Hwnd()));
    Gate::Instance().Open();
    EXPECT_TRUE(WaitFor([&] { return ReadRecord(Record()).size() == 3; }));
    EXPECT_FALSE(Gate::Instance().LookedFrom(::GetWindowThreadProcessId(dialog.Hwnd(), nullptr)));
}

// Browse while the check of a path on the share still waits: the file dialog opens
// at once, without a look of its own at the share.
TEST_F(SlowShareWindow, BrowseOpensWithoutALookAtTheShare)
{
    InProcessDialogOf<DialogOnSlowShare> dialog(Dist() + L"\\quorvel-gui.exe");
    ASSERT_TRUE(dialog.Hwnd());
    HWND edit = ::GetDlgItem(dialog.Hwnd(), IDC_PATH);
    ASSERT_TRUE(Type(edit, On(kSlowShare, L"present.pdf")));
    ASSERT_TRUE(WaitFor([] { return Gate::Instance().Running() == 1; }));
    ::PostMessageW(edit, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
    HWND open = WindowOfThread(dialog.Hwnd(), L"Open");
    ASSERT_TRUE(open) << "no file dialog while the share is looked at";
    EXPECT_EQ(Gate::Instance().Running(), 1);
    EXPECT_EQ(Gate::Instance().Looked().size(), 1u) << "Browse looked at the share";
    ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(open); }));

    EXPECT_FALSE(Gate::Instance().LookedFrom(::GetWindowThreadProcessId(dialog.Hwnd(), nullptr)));
}

// The folder the browse dialog is given for a share: the one the finished check
// found the field's path in, and none while it waits or when it found nothing.
// (Wine's file dialog does not open in a share, so the field is asked directly.)
TEST_F(SlowShare, BrowseTakesAShareFromTheFinishedCheck)
{
    struct Field : CPathField {
        using CPathField::CPathField;
        using CPathField::InitialFolder;
    };
    HWND window = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    CPathCheck check(SlowCalls());
    Field field(check);
    ASSERT_TRUE(field.SubclassWindow(::CreateWindowW(L"EDIT", L"", 0, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr)));
    CString folder = (std::wstring(kSlowShare) + L"\\").c_str();
    for (const wchar_t* name : {L"present.pdf", L"absent.pdf"}) {
        SCOPED_TRACE(Utf8(name));
        Gate::Instance().Reset();
        CString path = On(kSlowShare, name).c_str();
        field.SetWindowText(path.c_str());
        EXPECT_EQ(check.Ask(window, path), CPathCheck::Answer::Pending);
        EXPECT_TRUE(field.InitialFolder(folder).IsEmpty()) << "a share taken before the check found it";
        Gate::Instance().Open();
        TakeAnswers(check, window, [](const std::vector<bool>& a) { return !a.empty(); });
        bool present = std::wstring(name) == L"present.pdf";
        EXPECT_EQ(Utf8(field.InitialFolder(folder).c_str()), present ? Utf8(folder.c_str()) : "");
        EXPECT_EQ(Gate::Instance().Looked().size(), 1u) << "only the check looks at the share";
    }
    // Another path in the field than the check found: no share.
    field.SetWindowText(On(kSlowShare, L"other.pdf").c_str());
    EXPECT_TRUE(field.InitialFolder(folder).IsEmpty());
    ::DestroyWindow(field.m_hWnd);
    ::DestroyWindow(window);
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
