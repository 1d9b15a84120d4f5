// Convert's start of the tool, on a thread of its own: whether the tool is there,
// whether the item's folder is, and the start itself can each take a network's
// timeout (the program or the file on a share), while the window goes on answering.
#pragma once

#include "file_calls.h"
#include "framework.h"

class CToolLaunch {
public:
    // Posted to the window: the tool is not beside the program; a start has ended.
    static constexpr UINT kToolMissingMessage = WM_APP + 2;
    static constexpr UINT kEndedMessage = WM_APP + 3;

    explicit CToolLaunch(const FileCalls& calls = FileCalls()) : m_calls(calls) {}
    // Waits for the starts under way: a tool asked for is started even when the
    // window has closed meanwhile.
    ~CToolLaunch();
    CToolLaunch(const CToolLaunch&) = delete;
    CToolLaunch& operator=(const CToolLaunch&) = delete;

    // Starts `tool` on the item at `path` (made full as `fullPath`, against the
    // current folder of the moment); each start is its own, so two clicks start two tools.
    void Start(HWND window, const CString& tool, const CString& path, const CString& fullPath);
    // Whether a start is under way.
    bool Busy() const { return m_running > 0; }

private:
    struct Request;
    static DWORD WINAPI Run(void* parameter);
    static void StartTool(const Request& request);

    FileCalls m_calls;
    volatile LONG m_running = 0;
};
