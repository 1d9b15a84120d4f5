// Searching raw bytes: needles and the "N G obj" headers of objects.
#include "scan.h"

#include <algorithm>
#include <cstring>

#include "tokens.h"

namespace quorvel {

// Jumps between occurrences of the needle's first byte with memchr and compares the rest there. An
// empty needle is never found.
size_t find(std::string_view hay, std::string_view needle, size_t from, size_t to) {
  to = std::min(to, hay.size());
  if (needle.empty() || from >= to || to - from < needle.size()) return std::string_view::npos;
  const char* p = hay.data() + from;
  // One past the last start where the whole needle still fits: with to = 10 and "obj", starts run
  // to 7 and end is at 8.
  const char* end = hay.data() + to - needle.size() + 1;
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(end - p)));
    if (!p) return std::string_view::npos;
    if (std::memcmp(p, needle.data(), needle.size()) == 0) return static_cast<size_t>(p - hay.data());
    ++p;
  }
  return std::string_view::npos;
}


size_t object_header_start(std::string_view s, size_t pos) {
  // Rejects longer words such as "object".
  if (pos + 3 < s.size() && is_regular(s[pos + 3])) return std::string_view::npos;
  size_t i = pos;
  auto skip_space = [&] {
    size_t n = 0;
    while (i > 0 && is_space(s[i - 1])) --i, ++n;
    return n;
  };
  auto skip_digits = [&] {
    size_t n = 0;
    while (i > 0 && is_digit(s[i - 1]) && n < 11) --i, ++n;
    return n;
  };
  // Read backwards from "obj": in "12 0 obj", i goes 5, 4, 3, 2, 0. "endobj" fails at once, having
  // no space before its "obj".
  if (!skip_space() || !skip_digits() || !skip_space() || !skip_digits()) return std::string_view::npos;
  // Also turns down a first number of more than 11 digits, since a digit is still left before i.
  if (i > 0 && is_regular(s[i - 1])) return std::string_view::npos;
  return i;
}


bool has_object_header(std::string_view s, size_t from, size_t to) {
  // A header that begins before from doesn't count, even when its "obj" lies inside the range.
  for (size_t p = find(s, "obj", from, to); p != std::string_view::npos; p = find(s, "obj", p + 3, to))
    if (object_header_start(s, p) != std::string_view::npos && object_header_start(s, p) >= from) return true;
  return false;
}


}  // namespace quorvel
