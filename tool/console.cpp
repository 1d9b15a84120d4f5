#include "console.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quorvel {

namespace {

std::FILE* file_of(Stream stream) { return stream == Stream::Out ? stdout : stderr; }

#if defined(_WIN32)
// True when the text went to a console.
bool write_to_console(Stream stream, std::string_view text) {
  HANDLE h = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  // A line as wide as the window would leave the cursor on the next one and the
  // line break after it an empty line: one column stays free.
  CONSOLE_SCREEN_BUFFER_INFO info;
  size_t width = GetConsoleScreenBufferInfo(h, &info) && info.dwSize.X > 1 ? info.dwSize.X - 1 : 0;
  std::wstring lines;
  for (const std::wstring& line : wrap_lines(wide, width)) lines += line + L"\r\n";
  std::fflush(file_of(stream));  // anything the C library still holds comes first
  DWORD written = 0;
  return WriteConsoleW(h, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != 0;
}
#else
bool write_to_console(Stream, std::string_view) { return false; }
#endif

}  // namespace

namespace {

// A character as the console draws it: how many UTF-16 units it takes and how
// many columns it fills.
struct Glyph {
  size_t units;
  size_t columns;
};

// East Asian wide and full-width characters fill two columns. So does every
// character beyond the basic plane: emoji and the rarer ideographs are wide,
// and a console that draws each half of the pair on its own needs two too.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x10000;
}

Glyph glyph_at(const std::wstring& text, size_t i) {
  // Wide characters are UTF-16 on Windows, whole code points elsewhere.
  char32_t c = static_cast<char32_t>(text[i]);
  char32_t low = i + 1 < text.size() ? static_cast<char32_t>(text[i + 1]) : 0;
  bool pair = c >= 0xD800 && c <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
  if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
  return {pair ? 2u : 1u, is_wide(c) ? 2u : 1u};
}

// Where the whole characters from start that fill at most width columns end;
// at least one character, however wide.
size_t end_of_fit(const std::wstring& text, size_t start, size_t width) {
  size_t end = start, columns = 0;
  while (end < text.size()) {
    Glyph glyph = glyph_at(text, end);
    if (width > 0 && columns + glyph.columns > width && end > start) break;
    columns += glyph.columns;
    end += glyph.units;
  }
  return end;
}

}  // namespace

std::vector<std::wstring> wrap_lines(const std::wstring& text, size_t width) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = end_of_fit(text, start, width)) < text.size();) {
    // text[end] is the first character that does not fit; a blank there ends the line too.
    size_t blank = text.find_last_of(L' ', end);
    size_t cut, next;
    if (blank != std::wstring::npos && blank > start) {
      cut = blank, next = blank + 1;
    } else {
      size_t separator = text.find_last_of(L"\\/", end - 1);
      cut = next = separator != std::wstring::npos && separator >= start ? separator + 1 : end;
    }
    lines.push_back(text.substr(start, cut - start));
    start = text.find_first_not_of(L' ', next);
    if (start == std::wstring::npos) return lines;
  }
  size_t last = text.find_last_not_of(L' ');
  lines.push_back(last != std::wstring::npos && last >= start ? text.substr(start, last + 1 - start) : std::wstring());
  return lines;
}

namespace {

// The system's codes of the keys that type nothing on their own.
enum VirtualKey : unsigned {
  kEnter = 0x0D,
  kShift = 0x10,
  kControl = 0x11,
  kAlt = 0x12,
  kPause = 0x13,
  kCapsLock = 0x14,
  kEscape = 0x1B,
  kLeftWindows = 0x5B,
  kRightWindows = 0x5C,
  kMenu = 0x5D,
  kNumLock = 0x90,
  kScrollLock = 0x91,
  kLeftShift = 0xA0,  // to kRightAlt = 0xA5: the same keys, left and right
  kRightAlt = 0xA5,
};

bool types_nothing(unsigned key) {
  switch (key) {
    case kShift: case kControl: case kAlt: case kPause: case kCapsLock:
    case kLeftWindows: case kRightWindows: case kMenu: case kNumLock: case kScrollLock:
      return true;
    default:
      return key >= kLeftShift && key <= kRightAlt;
  }
}

}  // namespace

// Ctrl or Alt with a letter may still type a control character; that is a
// key a person pressed on purpose, so it ends the wait as the letter would.
bool ends_the_wait(const KeyPress& key) {
  if (!key.down) return false;
  if (key.virtual_key == kEnter || key.virtual_key == kEscape) return true;
  return key.typed != 0 && !types_nothing(key.virtual_key);
}

void print_line(Stream stream, std::string_view text) {
  if (write_to_console(stream, text)) return;
  std::FILE* f = file_of(stream);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace quorvel
