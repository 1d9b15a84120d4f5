// What Convert hands to the tool: where it is, what it is told, and where it runs.
#pragma once

#include "cstring.h"

namespace conversion {

extern const wchar_t kToolName[];
extern const wchar_t kMissingToolMessage[];

// One argument quoted so that the usual command-line parsing gives it back unchanged.
CString QuoteArgument(const CString& argument);

// "NAME" output output.pdf, with NAME the last component of the path (as the shell finds it).
CString ToolParameters(const CString& path);

// For an item whose folder cannot be the tool's working folder: the item's
// whole path and that of output.pdf beside it; in the long form when the
// folder is too long to be a working folder.
CString WholePathToolParameters(const CString& fullPath);

// What the tool is told for the item at `path` (made full as `fullPath`) and the
// folder it runs in (empty: none is given). Whether the item's folder is there is
// asked of `isFolder`, which can take a network's timeout: never on the window's thread.
struct Command {
    CString parameters;
    CString folder;
};
Command CommandFor(const CString& path, const CString& fullPath, bool (*isFolder)(const CString& path));

// The tool's path: the program's own folder joined with the tool's name; empty
// when the program's path has no folder.
CString ToolPathBeside(const CString& programPath);

}  // namespace conversion
