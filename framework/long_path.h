// The long form of a full path ("\\?\C:\..." or "\\?\UNC\server\..."), which
// the system's file calls take at any length. Plain wide text only, so that
// the program and the tool beside it share the one rule.
#pragma once

#include <windows.h>

#include <cwchar>

namespace longpath {

// A full path of this many characters reaches the file calls only in the long form.
inline bool NeedsLongForm(size_t fullPathLength)
{
    return fullPathLength >= MAX_PATH;
}

// A folder of this many characters, and the separator that a working folder
// ends with, cannot be a process's working folder.
inline bool FitsAsWorkingFolder(const wchar_t* folder)
{
    size_t length = std::wcslen(folder);
    bool endsWithSeparator = length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/');
    return length > 0 && length + (endsWithSeparator ? 0 : 1) < MAX_PATH;
}

// What goes in front of a full path to make its long form, and how many of the
// path's own leading characters it replaces.
struct Prefix {
    const wchar_t* text;
    size_t replaced;
};

inline Prefix LongFormPrefix(const wchar_t* fullPath)
{
    if (std::wcsncmp(fullPath, L"\\\\?\\", 4) == 0)
        return {L"", 0};
    // "\\.\" reaches the same names as "\\?\", but only within the usual length.
    if (std::wcsncmp(fullPath, L"\\\\.\\", 4) == 0)
        return {L"\\\\?\\", 4};
    if (std::wcsncmp(fullPath, L"\\\\", 2) == 0)
        return {L"\\\\?\\UNC\\", 2};
    return {L"\\\\?\\", 0};
}

// How many leading characters of a long form a person does not write, and what
// stands for them: "\\?\C:\x" is told as "C:\x", "\\?\UNC\server\x" as "\\server\x".
inline Prefix ReadablePrefix(const wchar_t* path)
{
    if (std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0)
        return {L"\\\\", 8};
    if (std::wcsncmp(path, L"\\\\?\\", 4) == 0)
        return {L"", 4};
    return {L"", 0};
}

}  // namespace longpath
