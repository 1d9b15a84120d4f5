// The input file's bytes, whole or through read windows.
#include "byte_source.h"

#include <algorithm>

#include "scan.h"

namespace quorvel {

namespace {

// Serves the input either straight from the whole-file view or, once read_through() sets a reader,
// from cached windows that view_at() refills by least recent use. skip_bytes() and window_bytes()
// go through view_at(), while searches run over the whole-file view and report their progress
// through scanned(). A refill reuses a window's buffer, so an earlier view may change under its
// holder.
constexpr size_t kPage = 4096;

}  // namespace

bool ByteSource::inside(std::string_view part, std::string_view whole) {
  const auto p = reinterpret_cast<uintptr_t>(part.data()), w = reinterpret_cast<uintptr_t>(whole.data());
  // Subtracting only after p >= w, and comparing against the room left, keeps the sums from
  // wrapping.
  return p >= w && p - w <= whole.size() && part.size() <= whole.size() - (p - w);
}

void ByteSource::read_through(ReadAt read_at, size_t window_size) {
  read_at_ = std::move(read_at);
  window_size_ = std::max<size_t>(window_size, 2);
  // Old buffers must go, since view_at() allocates only where none exists and they may be smaller
  // than the new size.
  for (Window& w : windows_) w = Window{};
}

std::string_view ByteSource::view_at(size_t at, size_t ahead) {
  if (at >= bytes_.size()) return {};
  const size_t want = std::min(ahead, bytes_.size() - at);
  if (!read_at_ || want > window_size_) return bytes_.substr(at);
  Window* oldest = &windows_[0];
  for (Window& w : windows_) {
    if (w.size && w.base <= at && at - w.base + want <= w.size) {
      w.last_use = ++window_clock_;
      return {w.bytes.get() + (at - w.base), w.size - (at - w.base)};
    }
    // Windows not yet used have last_use 0, so they are taken before any used one.
    if (w.last_use < oldest->last_use) oldest = &w;
  }
  // Starting at a page boundary keeps the file system's reads aligned.
  size_t base = at - at % kPage;
  // With 32768-byte windows, at 5000 gives base 4096, leaving room for 31864 bytes; a larger want
  // starts at 5000 itself.
  if (at - base + want > window_size_) base = at;
  Window& w = *oldest;
  if (!w.bytes) w.bytes.reset(new char[window_size_]);
  w.size = read_at_(base, w.bytes.get(), std::min(window_size_, bytes_.size() - base));
  w.base = base;
  w.last_use = ++window_clock_;
  // After a short read, size 0 keeps the window from matching later, and the whole-file view
  // answers instead.
  if (at - base + want > w.size) {
    w.size = 0;
    return bytes_.substr(at);
  }
  return {w.bytes.get() + (at - base), w.size - (at - base)};
}

std::string_view ByteSource::window_bytes(std::string_view part) {
  if (!read_at_ || part.empty() || part.size() > window_size_ / 2 || !inside(part, bytes_)) return {};
  const std::string_view v = view_at(static_cast<size_t>(part.data() - bytes_.data()), part.size());
  // view_at() may have fallen back to the file's own bytes, which count as not served.
  return inside(v, bytes_) ? std::string_view() : v.substr(0, part.size());
}

size_t ByteSource::skip_bytes(size_t at, bool (*skipped)(unsigned char)) {
  while (at < bytes_.size()) {
    const std::string_view v = view_at(at, 1);
    size_t i = 0;
    while (i < v.size() && skipped(static_cast<unsigned char>(v[i]))) ++i;
    if (i < v.size()) return at + i;
    at += v.size();
  }
  return bytes_.size();
}

// Damaged files send many searches forward from nearby places; remembering
// the last answer keeps a file full of them from costing quadratic time.
size_t ByteSource::search(Memo& m, std::string_view needle, size_t from) {
  // An answer of 900 found from 100 holds for every start from 100 to 900.
  if (m.from <= from && (m.found == std::string_view::npos || from <= m.found)) return m.found;
  m.from = from;
  m.found = scan_for(needle, from);
  return m.found;
}

size_t ByteSource::scan_for(std::string_view needle, size_t from) {
  constexpr size_t kStep = size_t(4) << 20;
  while (from < bytes_.size()) {
    size_t to = bytes_.size() - from > kStep ? from + kStep : bytes_.size();
    // The extra bytes catch a needle straddling the step's end: 5 bytes from 0 search up to
    // 4194308.
    size_t hit = find(bytes_, needle, from, to + needle.size() - 1);
    scanned(from, hit == std::string_view::npos ? to : hit + needle.size());
    if (hit != std::string_view::npos) return hit;
    from = to;
  }
  return std::string_view::npos;
}

}  // namespace quorvel
