/*
 * Takes paths apart as text and asks the system about them. Some helpers only split the string,
 * while FullPath and the lookups call the file system's functions. Attributes stands behind Exists
 * and IsFolder, and picks the typed or the long form by length. ExistsKeepingWindowsAnswering runs
 * Exists on a second thread and dispatches messages meanwhile. Failure shows as an empty string or
 * false, without an error code.
 */
#include "paths.h"

#include "long_path.h"

namespace paths {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/' || c == L':';
}

size_t NameStart(const CString& path)
{
    size_t pos = path.GetLength();
    while (pos > 0 && !IsSeparator(path[pos - 1]))
        --pos;
    return pos;
}

CString FileName(const CString& path)
{
    return path.Mid(NameStart(path));
}

CString LastComponent(const CString& path)
{
    size_t start = 0;
    // A component starts after a separator that no slash follows, and the last character is not
    // tested as a separator. In "C:\docs\folder\" start moves to 3, then 8, and the slash at 14
    // stays with the name.
    for (size_t i = 0; i + 1 < path.GetLength(); ++i) {
        wchar_t next = path[i + 1];
        if (IsSeparator(path[i]) && next != L'\\' && next != L'/')
            start = i + 1;
    }
    return path.Mid(start);
}

CString WithoutExtension(const CString& path)
{
    size_t dot = path.ReverseFind(L'.');
    size_t separator = path.ReverseFindOneOf(L"\\/:");
    // A dot before the last separator belongs to a folder: in "C:\v1.2\readme" the dot is at 5 and
    // the separator at 7, so the path stays whole.
    if (dot == CString::npos || (separator != CString::npos && dot < separator))
        return path;
    return path.Left(dot);
}

CString ContainingFolder(const CString& fullPath)
{
    size_t end = fullPath.GetLength();
    while (end > 0 && (fullPath[end - 1] == L'\\' || fullPath[end - 1] == L'/'))
        --end;
    size_t slash = fullPath.Left(end).ReverseFindOneOf(L"\\/");
    if (slash == CString::npos)
        return CString();
    // "C:\docs" has its slash at 2; cutting there would leave "C:", which means the drive's
    // current folder and not its root.
    if (slash == 2 && fullPath[1] == L':')
        return fullPath.Left(3);
    return fullPath.Left(slash);
}

CString FullPath(const CString& path)
{
    CString full;
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it. A length that is not below size means the result did not fit, and the
    // text becomes empty.
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    wchar_t* buffer = size ? full.GetBuffer(size) : nullptr;
    if (!buffer)
        return CString();
    DWORD length = ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    full.ReleaseBuffer(length < size ? length : 0);
    return full;
}

namespace {

CString WithoutTrailingSeparators(const CString& path)
{
    size_t end = path.GetLength();
    while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/'))
        --end;
    return path.Left(end);
}

}  // namespace

bool IsCurrentFolder(const CString& folder)
{
    CString current;
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    wchar_t* buffer = size ? current.GetBuffer(size) : nullptr;
    if (!buffer)
        return false;
    DWORD length = ::GetCurrentDirectoryW(size, buffer);
    current.ReleaseBuffer(length < size ? length : 0);
    CString a = WithoutTrailingSeparators(current), b = WithoutTrailingSeparators(FullPath(folder));
    // An empty name, from a failed call, matches nothing. TRUE makes the comparison ignore case.
    return !a.IsEmpty() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.GetLength()), b.c_str(),
                                                  static_cast<int>(b.GetLength()), TRUE) == CSTR_EQUAL;
}

CString LongForm(const CString& fullPath)
{
    // For "\\server\x" the two leading slashes are replaced, which gives "\\?\UNC\server\x".
    longpath::Prefix prefix = longpath::LongFormPrefix(fullPath.c_str());
    return prefix.text + fullPath.Mid(prefix.replaced);
}

bool FitsAsWorkingFolder(const CString& folder)
{
    return longpath::FitsAsWorkingFolder(folder.c_str());
}

namespace {

// Short paths are looked up as typed, so that the system's own reading of them
// holds; only a path too long for that goes through its full long form.
DWORD Attributes(const CString& path)
{
    if (path.IsEmpty())
        return INVALID_FILE_ATTRIBUTES;
    CString full = FullPath(path);
    // Both lengths count: a short relative name can become too long once the current folder is put
    // before it.
    CString looked = longpath::NeedsLongForm(full.GetLength()) || longpath::NeedsLongForm(path.GetLength()) ? LongForm(full) : path;
    return full.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(looked.c_str());
}

}  // namespace

bool Exists(const CString& path)
{
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const CString& path)
{
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

struct FileLook {
    CString path;
    bool exists;
};

DWORD WINAPI LookForFile(void* parameter)
{
    FileLook* look = static_cast<FileLook*>(parameter);
    look->exists = Exists(look->path);
    return 0;
}

// The messages that came in meanwhile; false once the thread's loop has been asked to end.
bool DispatchWaitingMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message has been taken off the queue here, so it is posted again for the
        // thread's main loop to end on.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

// The look lives on this stack: the thread is always waited for before it goes.
bool ExistsKeepingWindowsAnswering(const CString& path)
{
    // Window procedures can run during this call, so callers must bear being entered again before
    // it returns.
    FileLook look{path, false};
    HANDLE thread = ::CreateThread(nullptr, 0, LookForFile, &look, 0, nullptr);
    if (!thread)
        return Exists(path);
    bool dispatching = true;
    // One past the single handle means that messages came in. The thread's end, a failed wait or a
    // quit request leaves the loop; the plain wait below then holds until the look is done.
    while (dispatching && ::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        dispatching = DispatchWaitingMessages();
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return look.exists;
}

bool IsOnNetwork(const CString& path)
{
    // In the long form a share always reads "\\?\UNC\..." and a drive "\\?\D:\...".
    CString full = LongForm(FullPath(path));
    if (full.Left(8) == L"\\\\?\\UNC\\")
        return true;
    // The drive letter follows the four characters of "\\?\": "\\?\D:\x" has D at 4 and the colon
    // at 5. A name without a colon there is not taken for a drive.
    wchar_t drive = full[4];
    bool letter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    if (!letter || full[5] != L':')
        return false;
    wchar_t root[] = {drive, L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) == DRIVE_REMOTE;
}

CString ModulePath(HMODULE module)
{
    CString path;
    // Doubling from 260 ends with a try at 33280, above the system's limit of 32767 characters for
    // a path.
    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
        wchar_t* buffer = path.GetBuffer(size);
        if (!buffer)
            break;
        DWORD length = ::GetModuleFileNameW(module, buffer, size);
        // A truncated result returns size itself; a failed call returns 0 and so gives an empty
        // path.
        if (length < size) {
            path.ReleaseBuffer(length);
            return path;
        }
        // Truncated: try again with room to spare.
    }
    path.ReleaseBuffer(0);
    return path;
}

}  // namespace paths
