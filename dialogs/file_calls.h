// The window's file calls that can reach a share, and so keep whoever makes them
// waiting for the network's timeout: the window makes them on threads of their
// own. They are the system's unless a test hands in slow ones.
#pragma once

#include "cstring.h"
#include "paths.h"

namespace filecalls {

// Starts a program as the shell's "open" verb does, in `folder` (the program's
// choice when empty). A start that fails is not told: the tool reports its own.
void Open(const CString& program, const CString& parameters, const CString& folder);

}  // namespace filecalls

struct FileCalls {
    bool (*exists)(const CString& path) = paths::Exists;
    bool (*isFolder)(const CString& path) = paths::IsFolder;
    bool (*onNetwork)(const CString& path) = paths::IsOnNetwork;
    void (*open)(const CString& program, const CString& parameters, const CString& folder) = filecalls::Open;
};
