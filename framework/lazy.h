// Functions from system DLLs that only one command needs (browsing, converting).
// They are loaded on first use, from the system folder only, so that start-up does
// not pay for those DLLs and everything they pull in.
#pragma once

#include <windows.h>
#include <commdlg.h>

namespace lazy {

// Both fail as the real calls do when their DLL cannot be had.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);

}  // namespace lazy
