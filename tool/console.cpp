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

std::vector<std::wstring> wrap_lines(const std::wstring& text, size_t width) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (width > 0 && text.size() - start > width) {
    size_t blank = text.find_last_of(L' ', start + width);
    size_t end, next;
    if (blank != std::wstring::npos && blank > start) {
      end = blank, next = blank + 1;
    } else {
      size_t separator = text.find_last_of(L"\\/", start + width - 1);
      end = next = separator != std::wstring::npos && separator >= start ? separator + 1 : start + width;
    }
    lines.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(L' ', next);
    if (start == std::wstring::npos) return lines;
  }
  size_t end = text.find_last_not_of(L' ');
  lines.push_back(end != std::wstring::npos && end >= start ? text.substr(start, end + 1 - start) : std::wstring());
  return lines;
}

void print_line(Stream stream, std::string_view text) {
  if (write_to_console(stream, text)) return;
  std::FILE* f = file_of(stream);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace quorvel
