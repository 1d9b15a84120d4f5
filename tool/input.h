// The input file's bytes, read once and kept for the whole run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files.h"

namespace quorvel {

class InputFile {
 public:
  // Throws std::runtime_error with a reason when the file cannot be read.
  explicit InputFile(const FileName& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }
  // Tells the system that [from, to) will not be needed again soon, so a
  // large input does not stay resident once its streams have been copied.
  void release(size_t from, size_t to) const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  mutable size_t copied_since_drop_ = 0;
  std::string owned_;
};

}  // namespace quorvel
