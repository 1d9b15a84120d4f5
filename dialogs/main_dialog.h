// The main window: a path field with a browse button, Convert, and a line beside
// it that tells what the window waits for.
#pragma once

#include "file_calls.h"
#include "framework.h"
#include "path_check.h"
#include "tool_launch.h"

// The path field: its browse dialog opens in a share only when the check found
// the field's path there, never after a look of its own on the window's thread.
class CPathField : public CMFCEditBrowseCtrl {
public:
    explicit CPathField(const CPathCheck& check) : m_check(check) {}

protected:
    CString InitialFolder(const CString& folder) override;

private:
    const CPathCheck& m_check;
};

class CquorvelDlg : public CDialogEx {
public:
    explicit CquorvelDlg(CWnd* parent = nullptr) : CquorvelDlg(FileCalls(), parent) {}
    ~CquorvelDlg() override = default;

protected:
    // A test hands in slow file calls, as a share far away would answer.
    explicit CquorvelDlg(const FileCalls& calls, CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnPathChanged();
    void OnConvert();
    void OnDropFiles(HDROP drop);
    LRESULT OnPathChecked(WPARAM wParam, LPARAM lParam);
    LRESULT OnToolMissing(WPARAM wParam, LPARAM lParam);
    LRESULT OnLaunchEnded(WPARAM wParam, LPARAM lParam);

    HICON m_appIcon;
    CPathCheck m_pathCheck;
    CToolLaunch m_launch;
    CPathField m_pathEdit;
    CButton m_convertButton;
    CWnd m_status;
    CString m_path;
    CString m_toolPath;  // quorvel.exe beside the program

    DECLARE_MESSAGE_MAP()

private:
    void AppendAboutToSystemMenu();
    void AcceptDroppedFiles();
    void ShowStatus();
};
