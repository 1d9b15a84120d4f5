// The input file's bytes as the reader sees them: the whole file, or small
// windows of it filled by positioned reads, with every range read told to
// whoever lets go of the pages behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace quorvel {

class ByteSource {
 public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}

  std::string_view bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  // Told of each range of the file read while parsing and scanning, so that
  // the input can let go of the pages behind.
  void on_read(std::function<void(size_t, size_t)> read) { read_ = std::move(read); }
  // From here on, view_at serves windows of the file filled by read_at
  // (which answers how many bytes it placed) rather than the bytes given
  // above: on a mapped file, a page fault for each object scattered between
  // big streams costs more than copying a small window. The bytes above
  // still place stream data and serve whatever runs past a window.
  using ReadAt = std::function<size_t(uint64_t at, char* to, size_t size)>;
  void read_through(ReadAt read_at, size_t window_size = kWindowSize);
  static constexpr size_t kWindowSize = size_t(32) << 10;
  bool reads_through() const { return static_cast<bool>(read_at_); }
  size_t window_size() const { return window_size_; }

  // The file's bytes from at on, at least ahead of them unless the file
  // ends first; valid until the next call.
  std::string_view view_at(size_t at, size_t ahead);
  bool text_at(size_t at, std::string_view text) { return view_at(at, text.size()).substr(0, text.size()) == text; }
  // The first position from at on whose byte is not skipped.
  size_t skip_bytes(size_t at, bool (*skipped)(unsigned char));
  // The bytes of part, a small range of the file's bytes such as a short
  // stream's data, from a read window, which likely holds them already
  // since the object's dictionary was read there; empty when reading
  // through windows does not serve them.
  std::string_view window_bytes(std::string_view part);
  // Whether part lies within whole's bytes.
  static bool inside(std::string_view part, std::string_view whole);

  void scanned(size_t from, size_t to) {
    if (read_ && to > from) read_(from, to);
  }
  // For long reads through the map (a whole-file scan, a big table): tells
  // what was read since told once it passes a megabyte, so that the pages
  // behind are let go.
  void reading(size_t& told, size_t pos) {
    if (pos - told < (size_t(1) << 20)) return;
    scanned(told, pos);
    told = pos;
  }

  // The last answer of search() for one needle.
  struct Memo {
    size_t from = std::string_view::npos;
    size_t found = std::string_view::npos;
  };
  // Where needle next occurs from from on, as scan_for(), remembering the
  // answer in memo.
  size_t search(Memo& memo, std::string_view needle, size_t from);
  // find() through the file in steps, each told as read, so that a long
  // scan lets go of the pages behind it.
  size_t scan_for(std::string_view needle, size_t from);

 private:
  struct Window {
    uint64_t last_use = 0;
    size_t base = 0;
    size_t size = 0;
    std::unique_ptr<char[]> bytes;
  };

  std::string_view bytes_;
  std::function<void(size_t, size_t)> read_;
  ReadAt read_at_;
  size_t window_size_ = kWindowSize;
  std::array<Window, 4> windows_;
  uint64_t window_clock_ = 0;
};

}  // namespace quorvel
