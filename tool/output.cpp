#include "output.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define QUORVEL_PID _getpid()
#else
#include <unistd.h>
#define QUORVEL_PID getpid()
#endif

namespace quorvel {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The target's name with a suffix unique per process and attempt, so the
// file lies in the target's folder and two runs at once never share one.
FileName temp_name_beside(const FileName& target) {
  static std::mt19937_64 rng(std::random_device{}() ^
                             static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string suffix = ".quorvel-" + std::to_string(QUORVEL_PID) + "-" + std::to_string(rng() % 1000000000) + ".tmp";
  return target + FileName(suffix.begin(), suffix.end());
}

}  // namespace

AtomicOutput::AtomicOutput(FileName target) : target_(std::move(target)), buffer_(new char[kBufferSize]) {
  // Renaming over a device or a folder would destroy it, not write to it.
  if (names_other_than_file(target_)) throw std::runtime_error("not a regular file");
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    temp_ = temp_name_beside(target_);
    file_ = create_new_file(temp_);
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) {
    int error = errno;
    throw std::runtime_error("cannot create a file in " + display_name(folder_of(target_)) + ": " +
                             std::strerror(error));
  }
}

AtomicOutput::~AtomicOutput() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) remove_file(temp_);
}

void AtomicOutput::fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void AtomicOutput::flush() {
  if (used_ && std::fwrite(buffer_.get(), 1, used_, file_) != used_) fail("write error");
  used_ = 0;
}

void AtomicOutput::write(std::string_view s) {
  offset_ += s.size();
  if (used_ + s.size() <= kBufferSize) {
    std::memcpy(buffer_.get() + used_, s.data(), s.size());
    used_ += s.size();
    return;
  }
  flush();
  if (s.size() >= kBufferSize / 2) {
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail("write error");
    return;
  }
  std::memcpy(buffer_.get(), s.data(), s.size());
  used_ = s.size();
}

uint64_t AtomicOutput::copy_from(const ReadOnlyFile& file, uint64_t offset, uint64_t n) {
  flush();
  if (std::fflush(file_) != 0) fail("write error");
  uint64_t done = file.copy_into(offset, n, file_);
  offset_ += done;
  return done;
}

void AtomicOutput::commit() {
  flush();
  if (std::fflush(file_) != 0) fail("write error");
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) fail("write error");
  std::string reason = replace_file(temp_, target_);
  if (!reason.empty()) throw std::runtime_error("cannot replace it: " + reason);
  temp_.clear();
}

}  // namespace quorvel
