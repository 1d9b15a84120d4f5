// Messages broken for a console window: at blanks, never inside a word that fits.
#include <gtest/gtest.h>

#include "console.h"

using quorvel::wrap_lines;

TEST(ConsoleLines, BreakAtBlanksAndInsideOnlyWordsLongerThanALine)
{
    struct Case {
        const wchar_t* text;
        size_t width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"fits as it is", 13, {L"fits as it is"}},
        {L"no width known: one line", 0, {L"no width known: one line"}},
        {L"out.pdf cannot be written: Permission denied", 30,
         {L"out.pdf cannot be written:", L"Permission denied"}},
        {L"a  b", 1, {L"a", L"b"}},
        {L"in C:\\docs\\reports\\yearly.pdf now", 14, {L"in", L"C:\\docs\\", L"reports\\", L"yearly.pdf now"}},
        {L"abcdefghij", 4, {L"abcd", L"efgh", L"ij"}},
        {L"ends with blanks   ", 9, {L"ends with", L"blanks"}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got = wrap_lines(c.text, c.width);
        EXPECT_EQ(got, c.lines) << "width " << c.width;
        for (const std::wstring& line : got)
            if (c.width) EXPECT_LE(line.size(), c.width);
    }
}

// A console draws an emoji or an East Asian wide character in two columns, and
// half of a surrogate pair as a replacement mark.
TEST(ConsoleLines, BreakBetweenWholeCharactersAndCountWideOnesAsTwoColumns)
{
    const std::wstring smile = L"\U0001F600";
    struct Case {
        std::wstring text;
        size_t width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {smile + smile + smile, 3, {smile, smile, smile}},
        {smile + smile + smile, 4, {smile + smile, smile}},
        {L"a " + smile + smile + L".pdf", 5, {L"a", smile + smile + L".", L"pdf"}},
        {L"\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587", 5, {L"\u4e2d\u6587", L"\u4e2d\u6587", L"\u4e2d\u6587"}},
        {L"\u6587\u4ef6 \u6587\u4ef6.pdf", 8, {L"\u6587\u4ef6", L"\u6587\u4ef6.pdf"}},
        {L"\uff21\uff22\uff23 ok", 7, {L"\uff21\uff22\uff23", L"ok"}},
        {smile, 1, {smile}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got = wrap_lines(c.text, c.width);
        EXPECT_EQ(got, c.lines) << "width " << c.width;
        for (const std::wstring& line : got) {
            EXPECT_FALSE(!line.empty() && (line.back() & 0xFC00) == 0xD800) << "a pair split at a line's end";
            EXPECT_FALSE(!line.empty() && (line.front() & 0xFC00) == 0xDC00) << "a pair split at a line's start";
        }
    }
}

// "Press any key" ends on a key that types something, on Enter or on Escape;
// never on a key let go, nor on one that only changes what the next key types
// or starts a switch to another window (Alt of Alt+Tab).
TEST(ConsoleWait, EndsOnAKeyThatTypesEnterOrEscapeButNotOnModifiersOrLockKeys)
{
    using quorvel::KeyPress;
    struct Case {
        const char* what;
        KeyPress key;
        bool ends;
    } cases[] = {
        {"a letter", {true, 0x41, U'a'}, true},
        {"a space", {true, 0x20, U' '}, true},
        {"Enter", {true, 0x0D, U'\r'}, true},
        {"Enter typing nothing", {true, 0x0D, 0}, true},
        {"Escape", {true, 0x1B, 0x1B}, true},
        {"a letter through an input method", {true, 0xE5, U'\u4e2d'}, true},
        {"Ctrl+A", {true, 0x41, 1}, true},
        {"a letter let go", {false, 0x41, U'a'}, false},
        {"Enter let go", {false, 0x0D, U'\r'}, false},
        {"Shift", {true, 0x10, 0}, false},
        {"Ctrl", {true, 0x11, 0}, false},
        {"Alt, as Alt+Tab starts", {true, 0x12, 0}, false},
        {"right Alt, told apart", {true, 0xA5, 0}, false},
        {"left Shift, told apart", {true, 0xA0, 0}, false},
        {"the left Windows key", {true, 0x5B, 0}, false},
        {"the right Windows key", {true, 0x5C, 0}, false},
        {"the menu key", {true, 0x5D, 0}, false},
        {"Caps Lock", {true, 0x14, 0}, false},
        {"Num Lock", {true, 0x90, 0}, false},
        {"Scroll Lock", {true, 0x91, 0}, false},
        {"Pause", {true, 0x13, 0}, false},
        {"Alt let go after Alt+numpad, typing what it made", {false, 0x12, U'\u00e9'}, false},
        {"an arrow", {true, 0x25, 0}, false},
        {"F1", {true, 0x70, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorvel::ends_the_wait(c.key), c.ends) << c.what;
}
