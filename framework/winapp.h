// The application object, its start-up, and the few program-wide services
// (message box, resource module, help) that the dialogs lean on.
#pragma once

#include "cmdtarget.h"
#include "module.h"
#include "wnd.h"

#define ID_HELP 0xE146
// Help contexts of dialogs: this base plus the dialog's template id.
constexpr DWORD kHelpIdBase = 0x20000;

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance() { return 0; }

    void SetRegistryKey(LPCWSTR key);
    void OnHelp();

    HINSTANCE m_hInstance = nullptr;
    CString m_appName;
    CString m_registryKey;  // where settings would go; the program stores none
    CString m_profileName;
    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    DWORD m_helpContext = 0;  // set by the window that asks for help

    DECLARE_MESSAGE_MAP()

private:
    void LoadSatelliteResources();
    void RegisterWithRestartManager();
    void ShowHelp();
    bool m_helpOpen = false;
};

CWinApp* AfxGetApp();

// The program's modal message box: owned by the main window, captioned with the
// application name; a plain OK box gets the warning icon.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);

// Kept for the start-up sequence; the program hosts no embedded objects.
BOOL AfxEnableControlContainer();

// Holds the shell's services for the run. The program asks nothing of them yet: the
// shell calls it makes (the file dialog, starting the tool) set themselves up.
class CShellManager {
public:
    CShellManager() = default;
    CShellManager(const CShellManager&) = delete;
    CShellManager& operator=(const CShellManager&) = delete;
};
