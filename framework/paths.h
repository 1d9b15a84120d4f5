// The program's path helpers, in one place: names and folders of paths, full
// paths, and whether something exists at a path, at any length.
#pragma once

#include "cstring.h"

namespace paths {

// '\\' and '/' part folders; ':' ends a drive ("D:file.pdf").
bool IsSeparator(wchar_t c);

// Where the file-name part starts: after the last separator, so that the part
// before it is the folder as typed ("C:\docs\" names no file).
size_t NameStart(const CString& path);
CString FileName(const CString& path);
// The last component as the shell finds it: trailing separators belong to it,
// so "C:\docs\folder\" gives "folder\".
CString LastComponent(const CString& path);
// The path without the extension of its last component.
CString WithoutExtension(const CString& path);
// The folder that holds the named item, for a full path (trailing separators
// ignored); a drive's root keeps its separator: "C:\".
CString ContainingFolder(const CString& fullPath);

// Whether the folder is the current folder, told from the names alone (letter
// case and a trailing separator aside), without a look at the folder.
bool IsCurrentFolder(const CString& folder);
// A relative path made full against the current folder; empty when that fails.
CString FullPath(const CString& path);
// The form that the file calls take at any length: "\\?\C:\..." or "\\?\UNC\server\...".
CString LongForm(const CString& fullPath);
// Whether a process can be started with this folder as its working folder.
bool FitsAsWorkingFolder(const CString& folder);
// Whether a file or folder exists at the path, however long it is; a relative
// path counts from the current folder, and an empty one names nothing.
bool Exists(const CString& path);
bool IsFolder(const CString& path);
// Exists, asked on a thread of its own while this thread's windows go on taking
// their messages: for a file that may lie on a share, asked on a window's thread.
bool ExistsKeepingWindowsAnswering(const CString& path);
// Whether looking at the path goes over the network, where the answer can take
// as long as the network's timeout: a UNC path in any form, or a path on a
// drive that the system maps to a share.
bool IsOnNetwork(const CString& path);

// The path of the program (or of another loaded module), whatever its length.
CString ModulePath(HMODULE module = nullptr);

}  // namespace paths
