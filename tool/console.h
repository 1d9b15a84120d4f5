// Lines for the person who reads the tool's output. Text is UTF-8 inside the
// tool; a Windows console gets it through its wide-character call, so that
// every name shows as spelled whatever the console's code page, and a file
// or a pipe gets the UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class Stream { Out, Err };

// Writes the text and a line break; in a console, broken into lines that fit its width.
void print_line(Stream stream, std::string_view text);

// The text in lines of at most width columns, broken at blanks and only
// between whole characters; an East Asian wide character or one beyond the
// basic plane counts two columns, as a console draws it. A word longer than a
// line (a long path) is broken after its last separator that fits, or else
// where the line is full.
std::vector<std::wstring> wrap_lines(const std::wstring& text, size_t width);

}  // namespace quorvel
