// Functions from system DLLs that the window does not need to appear: the file
// dialog, the shell, COM (for the shell's start of the tool) and the theme engine. They are loaded on first
// use, from the system folder only, so that start-up does not pay for those DLLs
// and everything they pull in. Each fails as the real call does when its DLL
// cannot be had. Any thread may call them.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <uxtheme.h>

namespace lazy {

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
void DragFinish(HDROP drop);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
BOOL IsAppThemed();
HTHEME OpenThemeData(HWND hwnd, LPCWSTR classes);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
HRESULT CloseThemeData(HTHEME theme);

}  // namespace lazy
