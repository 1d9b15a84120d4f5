// Stands in for quorvel.exe in the window tests: records how it was started.
// Appends to record.txt beside itself: the argument text, the working folder, then
// each parsed argument, one per line, and a line "--end--".
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>

static std::string Utf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

int wmain()
{
    std::wstring record(32768, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, &record[0], 32768);
    record.resize(length);
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"record.txt";

    wchar_t cwd[32768] = {};
    ::GetCurrentDirectoryW(32768, cwd);
    std::wstring text = ::PathGetArgsW(::GetCommandLineW());
    text += L"\n";
    text += cwd;
    text += L"\n";
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) {
        text += argv[i];
        text += L"\n";
    }
    ::LocalFree(argv);
    text += L"--end--\n";

    std::string bytes = Utf8(text);
    HANDLE file = ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
