#include "lazy.h"

namespace lazy {

namespace {

struct Proc {
    const wchar_t* dll;
    const char* name;
    FARPROC address;
    bool tried;
};

template <typename Fn>
Fn Resolve(Proc& proc)
{
    if (!proc.tried) {
        proc.tried = true;
        HMODULE module = ::LoadLibraryExW(proc.dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        proc.address = module ? ::GetProcAddress(module, proc.name) : nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc.address));
}

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    static Proc proc{L"shell32.dll", "ShellExecuteW", nullptr, false};
    auto fn = Resolve<HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT)>(proc);
    // The shell's own code for "file not found": the launch did not happen.
    return fn ? fn(owner, verb, file, parameters, directory, show) : reinterpret_cast<HINSTANCE>(ERROR_FILE_NOT_FOUND);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn)
{
    static Proc proc{L"comdlg32.dll", "GetOpenFileNameW", nullptr, false};
    auto fn = Resolve<BOOL(WINAPI*)(OPENFILENAMEW*)>(proc);
    return fn ? fn(ofn) : FALSE;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size)
{
    static Proc proc{L"shell32.dll", "DragQueryFileW", nullptr, false};
    auto fn = Resolve<UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT)>(proc);
    return fn ? fn(drop, index, file, size) : 0;
}

void DragFinish(HDROP drop)
{
    static Proc proc{L"shell32.dll", "DragFinish", nullptr, false};
    auto fn = Resolve<void(WINAPI*)(HDROP)>(proc);
    if (fn)
        fn(drop);
}

BOOL IsAppThemed()
{
    static Proc proc{L"uxtheme.dll", "IsAppThemed", nullptr, false};
    auto fn = Resolve<BOOL(WINAPI*)()>(proc);
    return fn ? fn() : FALSE;
}

HTHEME OpenThemeData(HWND hwnd, LPCWSTR classes)
{
    static Proc proc{L"uxtheme.dll", "OpenThemeData", nullptr, false};
    auto fn = Resolve<HTHEME(WINAPI*)(HWND, LPCWSTR)>(proc);
    return fn ? fn(hwnd, classes) : nullptr;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    static Proc proc{L"uxtheme.dll", "DrawThemeBackground", nullptr, false};
    auto fn = Resolve<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*)>(proc);
    return fn ? fn(theme, dc, part, state, rect, clip) : E_NOTIMPL;
}

HRESULT CloseThemeData(HTHEME theme)
{
    static Proc proc{L"uxtheme.dll", "CloseThemeData", nullptr, false};
    auto fn = Resolve<HRESULT(WINAPI*)(HTHEME)>(proc);
    return fn ? fn(theme) : E_NOTIMPL;
}

}  // namespace lazy
