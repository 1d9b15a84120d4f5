// What the built programs hold, read from the files: headers, imports, resources.
// Both builds are checked; the 32-bit one is the release.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "pe_image.h"

namespace {

// Every test walks both builds from Builds(), opens a program with pe::Load and compares its
// headers or resources with values written out here. Resources are asked for by type and then
// name, where "#5" stands for the numeric id 5. The two dialog tests pass what pe::ParseDialog
// returns to ExpectDialog, which compares it field by field. The tests share no state and can run
// in any order, but the programs must be built first. ASSERT lines stand before code that indexes
// or dereferences what they checked, while EXPECT lines let the remaining checks go on.
struct Build {
    const char* name;
    std::wstring folder;
    WORD machine;
    // The processorArchitecture value expected in this build's manifest: the 64-bit one says
    // amd64, not x64.
    const char* manifestArch;
};

// Returned by value; a range-for keeps the temporary vector alive for the whole loop, so
// references to its elements stay valid there.
std::vector<Build> Builds()
{
    return {{"win32", harness::Dist32(), IMAGE_FILE_MACHINE_I386, "x86"},
            {"win64", harness::Dist64(), IMAGE_FILE_MACHINE_AMD64, "amd64"}};
}

// DLLs that every Windows installation has; nothing else may be needed.
// (bcrypt.dll and advapi32.dll: the tool's cryptography is Windows' own.)
const char* const kSystemDlls[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "shlwapi.dll",
                                   "comctl32.dll", "comdlg32.dll", "uxtheme.dll", "ole32.dll", "msvcrt.dll",
                                   "advapi32.dll", "bcrypt.dll"};

// The comparison is exact and the list is in lower case, so a name spelled "KERNEL32.dll" would be
// refused: callers must pass lower-case names.
bool IsSystemDll(const std::string& name)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test. API set
    // names such as api-ms-win-crt-runtime-l1-1-0.dll pass here without being listed.
    if (name.rfind("api-ms-win-", 0) == 0)
        return true;
    return std::find_if(std::begin(kSystemDlls), std::end(kSystemDlls),
                        [&](const char* dll) { return name == dll; }) != std::end(kSystemDlls);
}

// Flags compared as text make a failure print 0x90CC0040 rather than a decimal number.
std::string Hex(DWORD value)
{
    // "0x", eight digits and the terminator take 11 of the 16 characters.
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

TEST(BuiltPrograms, AreGuiProgramsForTheirMachineNeedingOnlySystemDlls)
{
    for (const Build& build : Builds()) {
        for (const wchar_t* exe : {L"quorvel-gui.exe", L"quorvel.exe"}) {
            SCOPED_TRACE(std::string(build.name) + "\\" + harness::Utf8(exe));
            pe::Image image = pe::Load(build.folder + L"\\" + exe);
            ASSERT_TRUE(image.valid);
            EXPECT_EQ(image.machine, build.machine);
            // The subsystem decides whether Windows gives the program a console: quorvel.exe is a
            // console program, the window program is not.
            EXPECT_EQ(image.subsystem, std::wstring(exe) == L"quorvel.exe" ? IMAGE_SUBSYSTEM_WINDOWS_CUI
                                                                            : IMAGE_SUBSYSTEM_WINDOWS_GUI);
            EXPECT_EQ(image.timestamp, 0u) << "a link timestamp makes builds differ";
            // The i686 build gets 4 GB of address space on 64-bit Windows, for big inputs.
            EXPECT_TRUE(image.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE);
            for (const std::string& dll : image.importedDlls)
                EXPECT_TRUE(IsSystemDll(dll)) << dll << " is not part of Windows";
        }
    }
}

// Holds plain pointers and owns no text, so the strings must outlive the check. The rectangle is
// in dialog units, not pixels.
struct ExpectedItem {
    int id;
    const wchar_t* windowClass;
    const wchar_t* text;
    DWORD style;
    short x, y, cx, cy;
};

// An ASSERT that fails in here leaves only this function; the calling test carries on with its
// next statement.
void ExpectDialog(const pe::DialogTemplate& d, DWORD exStyle, DWORD style, short cx, short cy,
                  const wchar_t* title, WORD points, WORD weight, BYTE charset, const wchar_t* font,
                  const std::vector<ExpectedItem>& items)
{
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(Hex(d.exStyle), Hex(exStyle));
    EXPECT_EQ(Hex(d.style), Hex(style));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, cx);
    EXPECT_EQ(d.cy, cy);
    EXPECT_EQ(harness::Utf8(d.title), harness::Utf8(title));
    EXPECT_EQ(d.pointSize, points);
    EXPECT_EQ(d.weight, weight);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.charset, charset);
    EXPECT_EQ(harness::Utf8(d.font), harness::Utf8(font));
    // Must hold before the loop, which uses one index for both lists. Controls are compared in
    // template order, which is also their tab order, so a reordering fails.
    ASSERT_EQ(d.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const pe::DialogItem& got = d.items[i];
        const ExpectedItem& want = items[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (" + harness::Utf8(want.text) + ")");
        // The template stores -1 as an unsigned value with all bits set; the cast to short turns
        // it back into -1 to match the expected id.
        EXPECT_EQ(static_cast<short>(got.id), want.id);
        EXPECT_EQ(harness::Utf8(got.windowClass), harness::Utf8(want.windowClass));
        EXPECT_EQ(harness::Utf8(got.text), harness::Utf8(want.text));
        EXPECT_EQ(Hex(got.style), Hex(want.style));
        EXPECT_EQ(got.exStyle, 0u);
        // Comparing all four numbers at once shows the whole rectangle on failure. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
                  (std::vector<short>{want.x, want.y, want.cx, want.cy}));
    }
}

TEST(BuiltPrograms, MainDialogTemplateAndItsData)
{
    for (const Build& build : Builds()) {
        SCOPED_TRACE(build.name);
        pe::Image image = pe::Load(build.folder + L"\\quorvel-gui.exe");
        // Equality with a one-element list means that US English (1033) is there and no second
        // language is.
        EXPECT_EQ(image.LanguagesOf(L"#5", L"#102"), std::vector<WORD>{1033});
        ExpectDialog(pe::ParseDialog(image.Resource(L"#5", L"#102")), 0x00040000, 0x90CC0040, 250, 58, L"quorvel",
                     10, 400, 0, L"Microsoft Sans Serif",
                     {{1000, L"MfcEditBrowse", L"", 0x50810080, 7, 19, 236, 14},
                      {-1, L"Static", L"Select a PDF", 0x50020000, 7, 7, 184, 8},
                      {1001, L"Button", L"Convert", 0x58010000, 7, 37, 50, 14},
                      {1002, L"Static", L"", 0x50020080, 63, 40, 180, 8}});

        std::string init = image.Resource(L"#240", L"#102");
        // The explicit length 8 keeps the zero bytes: built from the bare literal, the string
        // would end at the first of them. The two closing zeros are added by count for the same
        // reason.
        std::string record = std::string("\xE8\x03\x7C\x03\x2A\x00\x00\x00", 8) +
                             "<MFCEditBrowse_Mode>1</MFCEditBrowse_Mode>" + std::string(2, '\0');
        EXPECT_EQ(init, record);
        EXPECT_EQ(image.LanguagesOf(L"#240", L"#102"), std::vector<WORD>{1033});
        EXPECT_EQ(image.Resource(L"AFX_DIALOG_LAYOUT", L"#102"), std::string(2, '\0'));
        EXPECT_EQ(image.LanguagesOf(L"AFX_DIALOG_LAYOUT", L"#102"), std::vector<WORD>{1033});
    }
}

TEST(BuiltPrograms, AboutTemplateAndMenuString)
{
    for (const Build& build : Builds()) {
        SCOPED_TRACE(build.name);
        pe::Image image = pe::Load(build.folder + L"\\quorvel-gui.exe");
        EXPECT_EQ(image.LanguagesOf(L"#5", L"#100"), std::vector<WORD>{1033});
        pe::DialogTemplate about = pe::ParseDialog(image.Resource(L"#5", L"#100"));
        ASSERT_EQ(about.items.size(), 4u);
        // The notice's wording is not fixed here: it is read from the template and only has to be
        // non-empty. Handing it back to ExpectDialog still checks that control's style and place.
        std::wstring notice = about.items[2].text;
        EXPECT_FALSE(notice.empty());
        ExpectDialog(about, 0, 0x80C800C8, 170, 62, L"About quorvel", 8, 0, 1, L"MS Shell Dlg",
                     {{-1, L"Static", L"#128", 0x50000003, 14, 14, 21, 20},
                      {-1, L"Static", L"quorvel, Version 1.0", 0x50020080, 42, 14, 114, 8},
                      {-1, L"Static", notice.c_str(), 0x50020000, 42, 26, 114, 8},
                      {1, L"Button", L"OK", 0x50030001, 113, 41, 50, 14}});

        // Strings live in blocks of 16: strings 101, 103 and 104 are entries 5, 7 and 8 of block 7.
        std::string block = image.Resource(L"#6", L"#7");
        EXPECT_EQ(image.LanguagesOf(L"#6", L"#7"), std::vector<WORD>{1033});
        // A string block is UTF-16, so its byte count is halved to get characters. String id =
        // (block - 1) * 16 + entry: 6 * 16 + 5 = 101.
        std::wstring strings(reinterpret_cast<const wchar_t*>(block.data()), block.size() / 2);
        std::vector<std::string> entries;
        // Each entry is a length followed by that many characters, with no terminator. An unused
        // id has length 0, moves on by one and still adds an empty string, which keeps the index
        // in entries equal to the entry number.
        for (size_t pos = 0; pos < strings.size(); pos += 1 + strings[pos])
            entries.push_back(harness::Utf8(strings.substr(pos + 1, strings[pos])));
        ASSERT_GE(entries.size(), 9u);
        EXPECT_EQ(entries[5], "&About quorvel...");
        EXPECT_EQ(entries[7], "Looking for it on the network...");
        EXPECT_EQ(entries[8], "Starting quorvel...");
    }
}

TEST(BuiltPrograms, IconGroupHasThirteenImages)
{
    std::vector<std::pair<int, int>> expected;
    // Three depths times four sizes give 12 images; the 256-pixel one, at 32 bits only, is the
    // thirteenth.
    for (int bits : {4, 8, 32})
        for (int pixels : {16, 24, 32, 48})
            expected.emplace_back(pixels, bits);
    expected.emplace_back(256, 32);
    // Both lists are sorted, so the order of images within the group does not matter, but a
    // missing or doubled image does.
    std::sort(expected.begin(), expected.end());

    for (const Build& build : Builds()) {
        SCOPED_TRACE(build.name);
        pe::Image image = pe::Load(build.folder + L"\\quorvel-gui.exe");
        // The icon group is British English (2057), unlike the dialogs, strings, manifest and
        // version block, which are 1033.
        EXPECT_EQ(image.LanguagesOf(L"#14", L"#128"), std::vector<WORD>{2057});
        std::string group = image.Resource(L"#14", L"#128");
        ASSERT_GE(group.size(), 6u);
        WORD count = *reinterpret_cast<const WORD*>(&group[4]);
        // A 6-byte header, with the count at offset 4, then 14 bytes per image: 13 images make 6 +
        // 182 = 188 bytes. Checking this first keeps the reads below inside the data.
        ASSERT_EQ(group.size(), 6u + 14u * count);
        std::vector<std::pair<int, int>> got;
        for (WORD i = 0; i < count; ++i) {
            const BYTE* entry = reinterpret_cast<const BYTE*>(&group[6 + 14 * i]);
            // The width is a single byte, which cannot hold 256; the format writes 0 for it.
            int pixels = entry[0] ? entry[0] : 256;
            int bits = *reinterpret_cast<const WORD*>(entry + 6);
            WORD id = *reinterpret_cast<const WORD*>(entry + 12);
            got.emplace_back(pixels, bits);
            // The group only lists images by id; each id must also lead to pixel data under type
            // #3.
            EXPECT_FALSE(image.Resource(L"#3", L"#" + std::to_wstring(id)).empty()) << "image " << id;
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST(BuiltPrograms, ManifestAsksForThemedControlsAsInvokerDpiAware)
{
    for (const Build& build : Builds()) {
        SCOPED_TRACE(build.name);
        pe::Image image = pe::Load(build.folder + L"\\quorvel-gui.exe");
        EXPECT_EQ(image.LanguagesOf(L"#24", L"#1"), std::vector<WORD>{1033});
        std::string manifest = image.Resource(L"#24", L"#1");
        // Each piece is searched for separately, so layout and order are free, but the spelling
        // and the double quotes are not.
        for (std::string needle : {
                 std::string("name=\"Microsoft.Windows.Common-Controls\""), std::string("version=\"6.0.0.0\""),
                 std::string("processorArchitecture=\"") + build.manifestArch + "\"",
                 std::string("publicKeyToken=\"6595b64144ccf1df\""), std::string("language=\"*\""),
                 std::string("type=\"win32\""), std::string("level=\"asInvoker\""),
                 std::string("uiAccess=\"false\""), std::string(">true</dpiAware>")})
            EXPECT_NE(manifest.find(needle), std::string::npos) << "missing " << needle << " in\n" << manifest;
    }
}

// Windows hands paths past 260 characters to a program only when its manifest asks for them.
TEST(BuiltPrograms, BothProgramsDeclareLongPathAwareness)
{
    for (const Build& build : Builds())
        for (const wchar_t* exe : {L"quorvel-gui.exe", L"quorvel.exe"}) {
            SCOPED_TRACE(std::string(build.name) + " " + harness::Utf8(exe));
            std::string manifest = pe::Load(build.folder + L"\\" + exe).Resource(L"#24", L"#1");
            // The namespace must stand on the element itself: a manifest that declares it
            // elsewhere and uses a prefix would not match.
            EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                                    "true</longPathAware>"),
                      std::string::npos)
                << manifest;
        }
}

TEST(BuiltPrograms, VersionBlock)
{
    for (const Build& build : Builds()) {
        SCOPED_TRACE(build.name);
        std::wstring exe = build.folder + L"\\quorvel-gui.exe";
        pe::Image image = pe::Load(exe);
        EXPECT_EQ(image.LanguagesOf(L"#16", L"#1"), std::vector<WORD>{1033});
        // The version functions read the file by its path, independently of the image loaded
        // above, which serves only for the language check.
        DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), nullptr);
        ASSERT_GT(size, 0u);
        std::string block(size, '\0');
        ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, &block[0]));

        // VerQueryValueW hands out pointers into block, so block must stay alive and unchanged
        // while fixed, value and translation are in use.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(Hex(fixed->dwFileVersionMS), Hex(0x00010000));
        EXPECT_EQ(Hex(fixed->dwFileVersionLS), Hex(0x00000001));
        EXPECT_EQ(Hex(fixed->dwProductVersionMS), Hex(0x00010000));
        EXPECT_EQ(Hex(fixed->dwProductVersionLS), Hex(0x00000001));
        EXPECT_EQ(Hex(fixed->dwFileFlagsMask), Hex(0x3F));
        EXPECT_EQ(fixed->dwFileFlags, 0u);
        EXPECT_EQ(Hex(fixed->dwFileOS), Hex(0x40004));
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        for (auto [key, want] : {std::pair<const wchar_t*, const char*>{L"FileDescription", "quorvel"},
                                 {L"FileVersion", "1.0.0.1"}, {L"ProductVersion", "1.0.0.1"}}) {
            wchar_t* value = nullptr;
            // The table's name is the language and code page in hex, 0409 and 04B0, the same pair
            // that Translation must give below.
            std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
            ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
                << harness::Utf8(key);
            EXPECT_EQ(harness::Utf8(value), want) << harness::Utf8(key);
        }
        WORD* translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
        // The length is in bytes: 4 is exactly one pair of language and code page.
        ASSERT_EQ(length, 4u);
        EXPECT_EQ(translation[0], 0x0409);
        EXPECT_EQ(translation[1], 0x04B0);
    }
}
