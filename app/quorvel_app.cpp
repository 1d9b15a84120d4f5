#include "quorvel_app.h"

#include <new>

#include "main_dialog.h"

BEGIN_MESSAGE_MAP(CquorvelApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CquorvelApp::CquorvelApp()
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

// The one application object.
CquorvelApp theApp;

BOOL CquorvelApp::InitInstance()
{
    // The field's path is checked on every keystroke: a drive with no medium must
    // answer that quietly, not with the system's "no disk" box.
    ::SetErrorMode(SEM_FAILCRITICALERRORS);
    // The tool started by Convert inherits this and keeps its console window open
    // for the person to read what it says; started by anyone else, it never waits.
    ::SetEnvironmentVariableW(L"QUORVEL_PAUSE", L"1");

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();

    CShellManager* shellManager = new (std::nothrow) CShellManager;
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    {
        CquorvelDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        if (m_pMainWnd == &dialog)
            m_pMainWnd = nullptr;
    }
    delete shellManager;
    // No message loop: the program ends when the dialog closes.
    return FALSE;
}
