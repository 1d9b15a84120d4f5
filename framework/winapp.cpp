#include "winapp.h"

#include <ntsecapi.h>

#include "paths.h"

namespace {

CWinApp* g_app = nullptr;

// What follows the program's name on a command line: the name ends at its closing
// quotation mark, or at the first blank when it is not quoted.
const wchar_t* ArgumentsOf(const wchar_t* commandLine)
{
    const wchar_t* p = commandLine;
    bool quoted = false;
    for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p)
        if (*p == L'"')
            quoted = !quoted;
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

// A random (version 4) identifier in the usual braced form.
CString NewGuidText()
{
    BYTE b[16] = {};
    ::RtlGenRandom(b, sizeof b);
    b[6] = static_cast<BYTE>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);
    wchar_t text[40] = {};
    ::wsprintfW(text, L"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

CWinApp* AfxGetApp() { return g_app; }

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR appName)
{
    if (appName)
        m_appName = appName;
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    LoadSatelliteResources();
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        RegisterWithRestartManager();
    return TRUE;
}

// A resource library beside the program, named after it with a three-letter language
// code (the user's interface languages first) or LOC, replaces the built-in resources.
// It is mapped as data only: nothing in it runs.
void CWinApp::LoadSatelliteResources()
{
    CString stem = paths::WithoutExtension(paths::ModulePath());
    wchar_t codes[3][10] = {{}, {}, L"LOC"};
    LANGID languages[] = {::GetUserDefaultUILanguage(), ::GetSystemDefaultUILanguage()};
    for (int i = 0; i < 2; ++i)
        ::GetLocaleInfoW(MAKELCID(languages[i], SORT_DEFAULT), LOCALE_SABBREVLANGNAME, codes[i], 10);
    for (const wchar_t* code : codes) {
        if (!*code)
            continue;
        CString candidate = stem + code + L".dll";
        if (HMODULE module = ::LoadLibraryExW(candidate.c_str(), nullptr,
                                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
            AfxSetResourceHandle(module);
            return;
        }
    }
}

// After a crash, hang or update the system starts the program again with its own
// arguments and a marker that says who restarted it.
void CWinApp::RegisterWithRestartManager()
{
    CString commandLine = ArgumentsOf(::GetCommandLineW());
    if (!commandLine.IsEmpty())
        commandLine += L' ';
    commandLine += L"/RestartByRestartManager:" + NewGuidText();
    ::RegisterApplicationRestart(commandLine.c_str(), 0);
}

// Only names the key; settings would be created under it on first write, and the
// program writes none.
void CWinApp::SetRegistryKey(LPCWSTR key)
{
    m_registryKey = key;
    m_profileName = m_appName;
}

// One request at a time: F1 held down, or pressed again in the message that says
// help failed, asks while the first answer is still open, and gets nothing more.
void CWinApp::OnHelp()
{
    if (m_helpOpen)
        return;
    m_helpOpen = true;
    ShowHelp();
    m_helpOpen = false;
}

void CWinApp::ShowHelp()
{
    CString helpFile = paths::WithoutExtension(paths::ModulePath()) + L".HLP";
    HWND window = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // A help file that is not there is a failed help call: no viewer is started for it.
    // It lies beside the program, which may be on a share: the window answers meanwhile.
    if (!paths::ExistsKeepingWindowsAnswering(helpFile) || !::WinHelpW(window, helpFile.c_str(), HELP_CONTEXT, m_helpContext))
        AfxMessageBox(L"Failed to launch help.", MB_ICONEXCLAMATION);
}

int AfxMessageBox(LPCWSTR text, UINT type)
{
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK)
        type |= MB_ICONEXCLAMATION;
    CWinApp* app = AfxGetApp();
    HWND owner = nullptr;
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        owner = ::GetLastActivePopup(app->m_pMainWnd->m_hWnd);
    LPCWSTR caption = app ? app->m_appName.c_str() : L"";
    return ::MessageBoxW(owner, text, caption, type);
}

// The program hosts no embedded objects; each control of ours registers its own
// class before a dialog that uses it is made.
BOOL AfxEnableControlContainer()
{
    return TRUE;
}


// The entry point: the application object exists already (it is a static object).
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->m_hInstance = instance;
    AfxSetInstanceHandle(instance);
    if (app->m_appName.IsEmpty())
        app->m_appName = paths::WithoutExtension(paths::FileName(paths::ModulePath()));
    if (app->InitInstance()) {
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return app->ExitInstance();
}
