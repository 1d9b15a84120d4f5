// The main dialog run inside the test process, for what another process cannot
// see: its system menu, its icons, and drops made with a real drop handle.
#pragma once

#include <thread>

#include "framework.h"
#include "harness.h"
#include "main_dialog.h"

namespace harness {

// The main dialog run inside this process, on resources taken from a module file,
// so that its system menu can be read (another process's menu cannot be).
class InProcessDialog {
public:
    explicit InProcessDialog(const std::wstring& resourceFile)
    {
        m_resources = ::LoadLibraryExW(resourceFile.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        AfxSetResourceHandle(m_resources);
        m_thread = std::thread([this] {
            CquorvelDlg dialog;
            m_dialog = &dialog;
            dialog.DoModal();
            m_dialog = nullptr;
        });
        WaitFor([this] { return m_dialog && m_dialog->m_hWnd && ::IsWindowVisible(m_dialog->m_hWnd); });
        m_hwnd = m_dialog ? m_dialog->m_hWnd : nullptr;
    }
    ~InProcessDialog()
    {
        if (m_hwnd)
            ::PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.join();
        AfxSetResourceHandle(nullptr);
        ::FreeLibrary(m_resources);
    }
    HWND Hwnd() const { return m_hwnd; }

private:
    HMODULE m_resources = nullptr;
    CquorvelDlg* volatile m_dialog = nullptr;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
};

}  // namespace harness
