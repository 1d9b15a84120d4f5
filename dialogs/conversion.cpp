#include "conversion.h"

#include "paths.h"

namespace conversion {

const wchar_t kToolName[] = L"quorvel.exe";
const wchar_t kMissingToolMessage[] =
    L"Can't find the quorvel.exe file. Make sure its in the same folder as this app.";

namespace {

void AppendRepeated(CString& text, wchar_t c, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        text += c;
}

}  // namespace

// Backslashes count only before a quotation mark: there they are doubled, and the
// mark itself is escaped; a run at the end is doubled because the closing mark follows.
CString QuoteArgument(const CString& argument)
{
    CString quoted = L"\"";
    size_t backslashes = 0;
    for (size_t i = 0; i < argument.GetLength(); ++i) {
        wchar_t c = argument[i];
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        AppendRepeated(quoted, L'\\', c == L'"' ? backslashes * 2 + 1 : backslashes);
        backslashes = 0;
        quoted += c;
    }
    AppendRepeated(quoted, L'\\', backslashes * 2);
    quoted += L'"';
    return quoted;
}

CString ToolParameters(const CString& path)
{
    return QuoteArgument(paths::LastComponent(path)) + L" output output.pdf";
}

CString WholePathToolParameters(const CString& fullPath)
{
    CString folder = paths::ContainingFolder(fullPath);
    bool endsWithSeparator = paths::NameStart(folder) == folder.GetLength();
    CString output = folder + (endsWithSeparator ? L"" : L"\\") + L"output.pdf";
    if (paths::FitsAsWorkingFolder(folder))
        return QuoteArgument(fullPath) + L" output " + QuoteArgument(output);
    return QuoteArgument(paths::LongForm(fullPath)) + L" output " + QuoteArgument(paths::LongForm(output));
}

// The tool runs in the folder that holds the named item, so that it reads that very
// item even when the field holds a path into another folder; "output.pdf" lands there too.
// The name and folder come from the full path, as the system reads "x.pdf\." or "sub\..".
// A folder too long to be a working folder, or one gone since the path was typed, is
// named in the parameters instead: the tool then runs nowhere else, and says what is missing.
Command CommandFor(const CString& path, const CString& fullPath, bool (*isFolder)(const CString& path))
{
    CString folder = paths::ContainingFolder(fullPath);
    if (folder.IsEmpty())
        return {ToolParameters(path), CString()};
    if (paths::FitsAsWorkingFolder(folder) && isFolder(folder))
        return {ToolParameters(fullPath), folder};
    return {WholePathToolParameters(fullPath), CString()};
}

CString ToolPathBeside(const CString& programPath)
{
    // Without a folder there is nothing beside the program to find: never the
    // current folder's copy.
    size_t nameStart = paths::NameStart(programPath);
    if (nameStart == 0)
        return CString();
    return programPath.Left(nameStart) + kToolName;
}

}  // namespace conversion
