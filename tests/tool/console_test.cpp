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
