/*
 * Forwards calls to system DLL functions whose addresses are looked up when first needed. Each
 * wrapper holds a static Proc that names its DLL and export, and Resolve turns that into a typed
 * function pointer. The outcome stays in the Proc for later calls, a failed lookup included, so a
 * missing function is not searched for again. The wrapper then calls through the pointer, or gives
 * a failure value of its own kind when it is null.
 */
#include "lazy.h"

namespace lazy {

namespace {

// A null address alone cannot tell a lookup that failed from one not yet made; tried tells them
// apart.
struct Proc {
    const wchar_t* dll;
    const char* name;
    void* volatile address;
    volatile LONG tried;
};

// Two threads that ask at once both look the address up, and find the same one;
// the address is stored before the mark that it was looked up.
template <typename Fn>
Fn Resolve(Proc& proc)
{
    // Exchanging 0 for 0 changes nothing: it is an atomic read, so a thread that sees the mark
    // also sees the address stored before it.
    if (!::InterlockedCompareExchange(&proc.tried, 0, 0)) {
        // The module is not freed, since the stored address holds only while the DLL stays loaded.
        HMODULE module = ::LoadLibraryExW(proc.dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        void* address = module ? reinterpret_cast<void*>(::GetProcAddress(module, proc.name)) : nullptr;
        ::InterlockedExchangePointer(const_cast<void**>(&proc.address), address);
        ::InterlockedExchange(&proc.tried, 1);
    }
    return reinterpret_cast<Fn>(::InterlockedCompareExchangePointer(const_cast<void**>(&proc.address), nullptr, nullptr));
}

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    static Proc proc{L"shell32.dll", "ShellExecuteW", nullptr, 0};
    // The cast in Resolve is unchecked, so this type must match the export's signature and calling
    // convention exactly.
    auto fn = Resolve<HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT)>(proc);
    // The shell's own code for "file not found": the launch did not happen.
    return fn ? fn(owner, verb, file, parameters, directory, show) : reinterpret_cast<HINSTANCE>(ERROR_FILE_NOT_FOUND);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn)
{
    static Proc proc{L"comdlg32.dll", "GetOpenFileNameW", nullptr, 0};
    auto fn = Resolve<BOOL(WINAPI*)(OPENFILENAMEW*)>(proc);
    // FALSE is also what a cancelled dialog gives.
    return fn ? fn(ofn) : FALSE;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size)
{
    static Proc proc{L"shell32.dll", "DragQueryFileW", nullptr, 0};
    auto fn = Resolve<UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT)>(proc);
    return fn ? fn(drop, index, file, size) : 0;
}

void DragFinish(HDROP drop)
{
    static Proc proc{L"shell32.dll", "DragFinish", nullptr, 0};
    auto fn = Resolve<void(WINAPI*)(HDROP)>(proc);
    if (fn)
        fn(drop);
}

HRESULT CoInitializeEx(void* reserved, DWORD flags)
{
    static Proc proc{L"ole32.dll", "CoInitializeEx", nullptr, 0};
    auto fn = Resolve<HRESULT(WINAPI*)(void*, DWORD)>(proc);
    return fn ? fn(reserved, flags) : E_NOTIMPL;
}

void CoUninitialize()
{
    static Proc proc{L"ole32.dll", "CoUninitialize", nullptr, 0};
    auto fn = Resolve<void(WINAPI*)()>(proc);
    if (fn)
        fn();
}

BOOL IsAppThemed()
{
    static Proc proc{L"uxtheme.dll", "IsAppThemed", nullptr, 0};
    auto fn = Resolve<BOOL(WINAPI*)()>(proc);
    return fn ? fn() : FALSE;
}

HTHEME OpenThemeData(HWND hwnd, LPCWSTR classes)
{
    static Proc proc{L"uxtheme.dll", "OpenThemeData", nullptr, 0};
    auto fn = Resolve<HTHEME(WINAPI*)(HWND, LPCWSTR)>(proc);
    return fn ? fn(hwnd, classes) : nullptr;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    static Proc proc{L"uxtheme.dll", "DrawThemeBackground", nullptr, 0};
    auto fn = Resolve<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*)>(proc);
    return fn ? fn(theme, dc, part, state, rect, clip) : E_NOTIMPL;
}

HRESULT CloseThemeData(HTHEME theme)
{
    static Proc proc{L"uxtheme.dll", "CloseThemeData", nullptr, 0};
    auto fn = Resolve<HRESULT(WINAPI*)(HTHEME)>(proc);
    return fn ? fn(theme) : E_NOTIMPL;
}

}  // namespace lazy
