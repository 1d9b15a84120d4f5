#include "tool_launch.h"

#include <new>
#include <objbase.h>

#include "conversion.h"

// What one start takes with it: its own copies, so that nothing but the count of
// starts is shared with the window's thread.
struct CToolLaunch::Request {
    CToolLaunch* launch;
    HWND window;
    CString tool;
    CString path;
    CString fullPath;
};

CToolLaunch::~CToolLaunch()
{
    while (Busy())
        ::Sleep(20);
}

void CToolLaunch::Start(HWND window, const CString& tool, const CString& path, const CString& fullPath)
{
    Request* request = new (std::nothrow) Request{this, window, tool, path, fullPath};
    if (!request)
        return;
    ::InterlockedIncrement(&m_running);
    HANDLE thread = ::CreateThread(nullptr, 0, Run, request, 0, nullptr);
    if (thread) {
        ::CloseHandle(thread);
        return;
    }
    // Without a thread the window waits, as it always did.
    Run(request);
}

DWORD WINAPI CToolLaunch::Run(void* parameter)
{
    Request* request = static_cast<Request*>(parameter);
    // The shell may hand the start to extensions of its own, which need COM.
    HRESULT com = lazy::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    StartTool(*request);
    if (SUCCEEDED(com))
        lazy::CoUninitialize();
    HWND window = request->window;
    // The last touch of the launch: once its count falls, it may be gone.
    ::InterlockedDecrement(&request->launch->m_running);
    ::PostMessageW(window, kEndedMessage, 0, 0);
    delete request;
    return 0;
}

void CToolLaunch::StartTool(const Request& request)
{
    const FileCalls& calls = request.launch->m_calls;
    if (!calls.exists(request.tool)) {
        ::PostMessageW(request.window, kToolMissingMessage, 0, 0);
        return;
    }
    conversion::Command command = conversion::CommandFor(request.path, request.fullPath, calls.isFolder);
    calls.open(request.tool, command.parameters, command.folder);
}

namespace filecalls {

void Open(const CString& program, const CString& parameters, const CString& folder)
{
    lazy::ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), folder.IsEmpty() ? nullptr : folder.c_str(),
                        SW_SHOWNORMAL);
}

}  // namespace filecalls
