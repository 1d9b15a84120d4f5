#include "lazy.h"

namespace lazy {

namespace {

template <typename Fn>
Fn Resolve(const wchar_t* dll, const char* name)
{
    HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC proc = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    using Fn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static Fn fn = Resolve<Fn>(L"shell32.dll", "ShellExecuteW");
    // The shell's own code for "file not found": the launch did not happen.
    return fn ? fn(owner, verb, file, parameters, directory, show) : reinterpret_cast<HINSTANCE>(ERROR_FILE_NOT_FOUND);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn)
{
    using Fn = BOOL(WINAPI*)(OPENFILENAMEW*);
    static Fn fn = Resolve<Fn>(L"comdlg32.dll", "GetOpenFileNameW");
    return fn ? fn(ofn) : FALSE;
}

}  // namespace lazy
