// Where a PDF file's header starts and the version it gives.
#include "header.h"

#include "scan.h"
#include "tokens.h"

namespace quorvel {

namespace {

// npos when there is none.
size_t header_start(std::string_view bytes) {
  size_t h = find(bytes, "%PDF-", 0, 1024 + 5);
  if (h != std::string_view::npos) return h;
  // Takes a "%" only when a digit and a "." follow it, after an optional "PDF" and one optional
  // ".": "%PDF.1.4" skips both and matches at "1.", while "%abc" fails and the search resumes past
  // its "%".
  for (size_t p = find(bytes, "%", 0, 1024); p != std::string_view::npos; p = find(bytes, "%", p + 1, 1024)) {
    size_t q = p + 1;
    if (bytes.compare(q, 3, "PDF") == 0) q += 3;
    if (q < bytes.size() && bytes[q] == '.') ++q;
    if (q + 1 < bytes.size() && is_digit(bytes[q]) && bytes[q + 1] == '.') return p;
  }
  return std::string_view::npos;
}

}  // namespace

Header read_header(std::string_view bytes) {
  Header header;
  const size_t h = header_start(bytes);
  header.found = h != std::string_view::npos;
  if (!header.found) return header;
  header.base = h;
  size_t p = h + 1;
  while (p < bytes.size() && !is_digit(bytes[p]) && p < h + 6) ++p;
  // Stopping once the value reaches 100 keeps a long run of digits from overflowing the int.
  int major = 0, minor = 0;
  while (p < bytes.size() && is_digit(bytes[p]) && major < 100) major = major * 10 + (bytes[p++] - '0');
  if (p < bytes.size() && bytes[p] == '.') {
    ++p;
    while (p < bytes.size() && is_digit(bytes[p]) && minor < 100) minor = minor * 10 + (bytes[p++] - '0');
  }
  // Otherwise the default 1.4 stays, though the header counts as found: "%PDF-17" reads as major
  // 17.
  if (major >= 1 && major <= 9) {
    header.major = major;
    header.minor = minor;
  }
  return header;
}

}  // namespace quorvel
