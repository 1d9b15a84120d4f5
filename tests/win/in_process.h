// The main dialog run inside the test process, for what another process cannot
// see: its system menu, its icons, and drops made with a real drop handle.
#pragma once

#include <thread>

#include "framework.h"
#include "harness.h"
#include "main_dialog.h"

namespace harness {

// The main dialog run inside this process, on resources taken from a module file,
// so that its system menu can be read (another process's menu cannot be). A test
// may run a class derived from it, to hand it a seam.
template <class Dialog = CquorvelDlg>
class InProcessDialogOf {
public:
    explicit InProcessDialogOf(const std::wstring& resourceFile)
    {
        m_resources = ::LoadLibraryExW(resourceFile.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        AfxSetResourceHandle(m_resources);
        m_thread = std::thread([this] {
            Dialog dialog;
            m_dialog = &dialog;
            dialog.DoModal();
            m_dialog = nullptr;
        });
        WaitFor([this] { return m_dialog && m_dialog->m_hWnd && ::IsWindowVisible(m_dialog->m_hWnd); });
        m_hwnd = m_dialog ? m_dialog->m_hWnd : nullptr;
    }
    ~InProcessDialogOf()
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
    Dialog* volatile m_dialog = nullptr;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
};

using InProcessDialog = InProcessDialogOf<>;

}  // namespace harness
