// What Convert hands to the tool, checked in-process against the system's own
// command-line parsing.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "conversion.h"
#include "framework.h"
#include "harness.h"
#include "paths.h"

namespace {

// Returns what a started program would see after its own name. The strings are copied before
// LocalFree, which releases the array and its texts as one block.
std::vector<std::wstring> ParseArguments(const std::wstring& parameters)
{
    // The program name in front is parsed by other rules; a plain one keeps them out.
    std::wstring commandLine = L"tool.exe " + parameters;
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> args(argv + 1, argv + count);
    ::LocalFree(argv);
    return args;
}

}  // namespace

TEST(Conversion, QuotedNamesSurviveTheCommandLineParser)
{
    // Chosen for the parser's hard cases: an empty name vanishes without quotes, blanks split a
    // name, and a backslash run matters only before a quote. The parser gives no meaning to %, &
    // or |, so those must come back unchanged.
    const wchar_t* names[] = {
        L"plain.pdf", L"my file.pdf", L"two  blanks .pdf", L"", L"folder\\", L"C:\\dir with blanks\\",
        L"ends\\\\", L"a\\b.pdf", L"quote\"inside.pdf", L"back\\\"slash", L"\\\\server\\share\\x.pdf",
        L"tab\there.pdf", L"unicode \u00e9\u4e2d.pdf", L"-starts-with-dash.pdf", L"%PATH%.pdf", L"a&b|c^d.pdf",
    };
    for (const wchar_t* name : names) {
        std::wstring quoted = conversion::QuoteArgument(name).c_str();
        std::vector<std::wstring> args = ParseArguments(quoted + L" output output.pdf");
        SCOPED_TRACE("name [" + harness::Utf8(name) + "] quoted as [" + harness::Utf8(quoted) + "]");
        // The two plain arguments behind the name reveal bad quoting. If "folder\" were quoted
        // without doubling its last backslash, the closing quote would be escaped and the rest
        // swallowed into the first argument.
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(harness::Utf8(args[0]), harness::Utf8(name));
        EXPECT_EQ(harness::Utf8(args[1]), "output");
        EXPECT_EQ(harness::Utf8(args[2]), "output.pdf");
    }
}

TEST(Conversion, ParametersNameOnlyTheLastComponent)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* parameters;
    } cases[] = {
        {L"C:\\docs\\report.pdf", L"\"report.pdf\" output output.pdf"},
        {L"report.pdf", L"\"report.pdf\" output output.pdf"},
        {L"sub\\my file.pdf", L"\"my file.pdf\" output output.pdf"},
        {L"C:/docs/forward.pdf", L"\"forward.pdf\" output output.pdf"},
        {L"C:\\docs\\folder\\", L"\"folder\\\\\" output output.pdf"},
        {L"D:file.pdf", L"\"file.pdf\" output output.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(harness::Utf8(conversion::ToolParameters(c.path).c_str()), harness::Utf8(c.parameters))
            << "for " << harness::Utf8(c.path);
}

TEST(Conversion, ToolLiesBesideTheProgramAndRunsWhereTheItemIs)
{
    // Longer than MAX_PATH, which is 260, so a fixed buffer of that size would cut it.
    std::wstring longFolder = L"C:\\" + std::wstring(300, L'x');
    EXPECT_EQ(harness::Utf8(conversion::ToolPathBeside(L"C:\\Program Files\\quorvel\\quorvel-gui.exe").c_str()),
              "C:\\Program Files\\quorvel\\quorvel.exe");
    EXPECT_EQ(conversion::ToolPathBeside((longFolder + L"\\quorvel-gui.exe").c_str()).c_str(), longFolder + L"\\quorvel.exe");
    EXPECT_TRUE(conversion::ToolPathBeside(L"quorvel-gui.exe").IsEmpty()) << "must not point into the current folder";

    // A trailing backslash does not count as a level of its own. The root keeps its backslash,
    // because C: alone means the current folder of that drive.
    struct Case {
        const wchar_t* fullPath;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\docs\\report.pdf", L"C:\\docs"},
        {L"C:\\docs\\sub\\", L"C:\\docs"},
        {L"C:\\report.pdf", L"C:\\"},
        {L"C:\\docs", L"C:\\"},
        {L"\\\\server\\share\\x.pdf", L"\\\\server\\share"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(harness::Utf8(paths::ContainingFolder(c.fullPath).c_str()), harness::Utf8(c.folder))
            << "for " << harness::Utf8(c.fullPath);
}

// Windows cannot start a program from a folder this deep, but it can load a module
// from there: its path must come back whole, and the tool be looked for beside it.
TEST(Conversion, ModulePathsLongerThanMaxPathAreNotTruncated)
{
    harness::TempDir temp;
    std::wstring folder = temp.Path();
    while (folder.size() < MAX_PATH + 40) {
        folder += L"\\a-rather-long-folder-name-" + std::to_wstring(folder.size());
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << harness::Utf8(folder);
    }
    std::wstring library = folder + L"\\quorvel-guiLOC.dll";
    ASSERT_TRUE(::CopyFileW((harness::TestBinaries() + L"\\quorvel-guiLOC.dll").c_str(),
                            (L"\\\\?\\" + library).c_str(), FALSE));
    HMODULE module = ::LoadLibraryW((L"\\\\?\\" + library).c_str());
    ASSERT_TRUE(module) << "error " << ::GetLastError();
    // Read while the module is still loaded, since the handle means nothing after FreeLibrary.
    std::wstring path = paths::ModulePath(module).c_str();
    ::FreeLibrary(module);
    // The path may come back with the prefix it was loaded with; it is removed so that the
    // comparison with the plain path holds in either form.
    if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    EXPECT_EQ(harness::Utf8(path), harness::Utf8(library));
    EXPECT_EQ(harness::Utf8(conversion::ToolPathBeside(path.c_str()).c_str()), harness::Utf8(folder + L"\\quorvel.exe"));
}
