// Starts programs over and over and reports how long each took to show a window:
//   startup-probe ROUNDS PROGRAM...
// Prints one line per program: its name and the median time in milliseconds.
// The programs are started in turn within each round, so that all see the same machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Search {
    DWORD pid;
    bool found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && ::IsWindowVisible(hwnd)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

double StartOnce(const std::wstring& program)
{
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = L"\"" + program + L"\"";
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    Search search{info.dwProcessId, false};
    for (int i = 0; i < 20000 && !search.found; ++i) {
        ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            ::Sleep(1);
    }
    ::QueryPerformanceCounter(&now);
    ::TerminateProcess(info.hProcess, 0);
    ::WaitForSingleObject(info.hProcess, 5000);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return search.found ? 1000.0 * (now.QuadPart - start.QuadPart) / frequency.QuadPart : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    int rounds = _wtoi(argv[1]);
    std::vector<std::vector<double>> times(argc - 2);
    int programs = argc - 2;
    // Each round starts with the next program, so that no program always goes first.
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < programs; ++k) {
            int p = (r + k) % programs;
            times[p].push_back(StartOnce(argv[p + 2]));
        }
    for (int p = 2; p < argc; ++p) {
        std::vector<double>& t = times[p - 2];
        std::sort(t.begin(), t.end());
        std::printf("%ls %.1f\n", argv[p], t[t.size() / 2]);
    }
    return 0;
}
