// The main window: a path field with a browse button, and Convert.
#pragma once

#include "framework.h"
#include "path_check.h"

class CquorvelDlg : public CDialogEx {
public:
    explicit CquorvelDlg(CWnd* parent = nullptr);
    ~CquorvelDlg() override = default;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnPathChanged();
    void OnConvert();
    void OnDropFiles(HDROP drop);
    LRESULT OnPathChecked(WPARAM wParam, LPARAM lParam);

    HICON m_appIcon;
    CMFCEditBrowseCtrl m_pathEdit;
    CButton m_convertButton;
    CString m_path;
    CPathCheck m_pathCheck;

    DECLARE_MESSAGE_MAP()

private:
    void AppendAboutToSystemMenu();
    void AcceptDroppedFiles();
};
