// The input file: mapped whole, so that every part of it has an address,
// while objects are parsed from positioned reads (see Document::read_through)
// and stream data is copied from the file itself, so that the bytes of big
// streams never become resident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "output.h"

namespace quorvel {

// The input could not be read while being copied.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class InputFile {
 public:
  // Throws std::runtime_error with a reason when the file cannot be read,
  // or is too large for this process's address space.
  explicit InputFile(const FileName& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }
  bool holds(std::string_view part) const {
    return part.data() >= data_ && part.data() + part.size() <= data_ + size_;
  }
  // Writes part, which lies in bytes(), to out with positioned reads through
  // a fixed buffer. Throws std::runtime_error on read or write errors.
  void copy(std::string_view part, Sink& out) const;
  bool mapped() const { return mapped_; }
  // Reads n bytes at offset with a positioned read, not through the map;
  // answers how many it read, fewer at the end or on an error.
  size_t read_at(uint64_t offset, char* to, size_t n) const noexcept;
  // Told of each range read through the map; once the pages these ranges
  // brought in may add up to a few MiB, the map's resident pages are let go,
  // so that memory does not grow with the file.
  void read(size_t from, size_t to) const;
  // Unmaps and closes the file, so that it can be replaced; bytes() is
  // empty afterwards.
  void close();

 private:
  void read_whole();

  std::unique_ptr<ReadOnlyFile> file_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  std::string owned_;  // the bytes of a pipe or device
  mutable std::unique_ptr<char[]> buffer_;
  mutable uint64_t resident_ = 0;
  mutable uint64_t last_window_ = UINT64_MAX;
};

}  // namespace quorvel
