// Lines for the person who reads the tool's output. Text is UTF-8 inside the
// tool; a Windows console gets it through its wide-character call, so that
// every name shows as spelled whatever the console's code page, and a file
// or a pipe gets the UTF-8 bytes.
#pragma once

#include <string_view>

namespace quorvel {

enum class Stream { Out, Err };

// Writes the text and a line break.
void print_line(Stream stream, std::string_view text);

}  // namespace quorvel
