// What Convert hands to the tool: where it is, what it is told, and where it runs.
#pragma once

#include <string>

namespace conversion {

extern const wchar_t kToolName[];
extern const wchar_t kMissingToolMessage[];

// One argument quoted so that the usual command-line parsing gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// "NAME" output output.pdf, with NAME the last component of the path (as the shell finds it).
std::wstring ToolParameters(const std::wstring& path);

// The tool's path: the program's own folder joined with the tool's name.
std::wstring ToolPathBeside(const std::wstring& programPath);

// The folder that holds the named item, for a full path (trailing separators ignored).
std::wstring ContainingFolder(const std::wstring& fullPath);

}  // namespace conversion
