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

// One event of a console's input, as far as a wait for a key asks about it.
struct KeyPress {
  bool down;             // pressed, not let go
  unsigned virtual_key;  // the system's code for the key (VK_...)
  char32_t typed;        // what the key types, 0 for none
};

// Whether the event ends a wait for a key: a key that types something, Enter
// or Escape, pressed. Shift, Ctrl, Alt, the Windows keys, the menu key and the
// lock keys type nothing on their own, and Alt starts Alt+Tab: a person
// switching windows has not read the report yet.
bool ends_the_wait(const KeyPress& key);

}  // namespace quorvel
