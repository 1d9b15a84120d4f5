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
  wide += L"\r\n";
  std::fflush(file_of(stream));  // anything the C library still holds comes first
  DWORD written = 0;
  return WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}
#else
bool write_to_console(Stream, std::string_view) { return false; }
#endif

}  // namespace

void print_line(Stream stream, std::string_view text) {
  if (write_to_console(stream, text)) return;
  std::FILE* f = file_of(stream);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace quorvel
