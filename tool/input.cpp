#include "input.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr size_t kCopyBuffer = size_t(1) << 20;
// Smaller parts go through the buffer, which spares flushing the output's
// own buffer for each of them.
constexpr uint64_t kCopyInSystem = uint64_t(64) << 10;
constexpr uint64_t kDropEvery = uint64_t(2) << 20;
constexpr uint64_t kWindow = uint64_t(64) << 10;

std::string too_large(uint64_t size) {
  return std::to_string(size) +
         " bytes is more than a 32-bit process can map (4 GB of address space at most, 2 GB on 32-bit "
         "Windows); use the 64-bit quorvel";
}

}  // namespace

InputFile::InputFile(const FileName& path) : file_(std::make_unique<ReadOnlyFile>(path)) {
  if (file_->is_plain_file() && file_->size() > 0) {
    data_ = file_->map();
    mapped_ = data_ != nullptr;
    if (!mapped_ && sizeof(void*) < 8) throw std::runtime_error(too_large(file_->size()));
    size_ = mapped_ ? static_cast<size_t>(file_->size()) : 0;
  }
  // A pipe, a device, or a file system that cannot map; Wine shows a pipe
  // named by path as an empty file on disk.
  if (!mapped_) read_whole();
}

void InputFile::read_whole() {
  try {
    char chunk[1 << 16];
    while (size_t n = file_->read_next(chunk, sizeof chunk)) owned_.append(chunk, n);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(too_large(owned_.size()));
  }
  data_ = owned_.data();
  size_ = owned_.size();
}

void InputFile::copy(std::string_view part, Sink& out) const {
  if (!mapped_) return out.write(part);
  // Unsigned: in a 32-bit process a map can pass 2 GB, beyond ptrdiff_t.
  uint64_t at = reinterpret_cast<uintptr_t>(part.data()) - reinterpret_cast<uintptr_t>(data_);
  uint64_t left = part.size();
  if (left >= kCopyInSystem) {
    const uint64_t direct = out.copy_from(*file_, at, left);
    at += direct;
    left -= direct;
  }
  // Left uninitialised, so that only the part in use becomes resident.
  if (left > 0 && !buffer_) buffer_.reset(new char[kCopyBuffer]);
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kCopyBuffer));
    size_t got = 0;
    try {
      got = file_->read_at(at, buffer_.get(), want);
    } catch (const std::runtime_error& e) {
      throw ReadError(e.what());
    }
    if (got != want) throw ReadError("read error: the file became shorter while being copied");
    out.write(std::string_view(buffer_.get(), got));
    at += got;
    left -= got;
  }
}

size_t InputFile::read_at(uint64_t offset, char* to, size_t n) const noexcept {
  try {
    return file_ ? file_->read_at(offset, to, n) : 0;
  } catch (const std::runtime_error&) {
    return 0;
  }
}

void InputFile::read(size_t from, size_t to) const {
  // A fault maps in the pages around it too, so reads are counted by the
  // windows they touch. Dropping exact ranges would leak for the same
  // reason; dropping the whole map every 2 MiB does not, and costs little.
  uint64_t first = from / kWindow, last = (std::max(to, from + 1) - 1) / kWindow;
  resident_ += (last - first + (first == last_window_ ? 0 : 1)) * kWindow;
  last_window_ = last;
  if (resident_ < kDropEvery || !mapped_) return;
  resident_ = 0;
  file_->drop_resident_pages();
}

void InputFile::close() {
  file_.reset();
  mapped_ = false;
  owned_.clear();
  data_ = nullptr;
  size_ = 0;
}

}  // namespace quorvel
