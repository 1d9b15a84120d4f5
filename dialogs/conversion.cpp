#include "conversion.h"

#include <windows.h>
#include <shlwapi.h>

namespace conversion {

const wchar_t kToolName[] = L"quorvel.exe";
const wchar_t kMissingToolMessage[] =
    L"Can't find the quorvel.exe file. Make sure its in the same folder as this app.";

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

}  // namespace

// Backslashes count only before a quotation mark: there they are doubled, and the
// mark itself is escaped; a run at the end is doubled because the closing mark follows.
std::wstring QuoteArgument(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring ToolParameters(const std::wstring& path)
{
    return QuoteArgument(::PathFindFileNameW(path.c_str())) + L" output output.pdf";
}

std::wstring ToolPathBeside(const std::wstring& programPath)
{
    size_t slash = programPath.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : programPath.substr(0, slash + 1);
    return folder + kToolName;
}

std::wstring ContainingFolder(const std::wstring& fullPath)
{
    size_t end = fullPath.size();
    while (end > 0 && IsSeparator(fullPath[end - 1]))
        --end;
    size_t slash = fullPath.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
    if (slash == std::wstring::npos)
        return std::wstring();
    // Keep the separator of a drive's root: "C:\" rather than "C:".
    if (slash == 2 && fullPath[1] == L':')
        return fullPath.substr(0, 3);
    return fullPath.substr(0, slash);
}

}  // namespace conversion
