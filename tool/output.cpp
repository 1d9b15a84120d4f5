#include "output.h"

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
  try {
    bool made = false;
    for (int attempt = 0; attempt < 16 && !made; ++attempt) made = file_.create(temp_ = temp_name_beside(target_));
    if (!made) throw std::runtime_error("every temporary name tried was taken");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("cannot create a file in " + display_name(folder_of(target_)) + ": " + e.what());
  }
}

// An uncommitted file goes with file_.
AtomicOutput::~AtomicOutput() = default;

void AtomicOutput::flush() {
  if (used_) file_.write(buffer_.get(), used_);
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
    file_.write(s.data(), s.size());
    return;
  }
  std::memcpy(buffer_.get(), s.data(), s.size());
  used_ = s.size();
}

uint64_t AtomicOutput::copy_from(const ReadOnlyFile& file, uint64_t offset, uint64_t n) {
  flush();
  uint64_t done = file.copy_into(offset, n, file_);
  offset_ += done;
  return done;
}

void AtomicOutput::commit() {
  flush();
  try {
    file_.keep();
    file_.close();
  } catch (const std::runtime_error&) {
    remove_file(temp_);
    throw;
  }
  bool held_open = false;
  std::string reason = replace_file(temp_, target_, held_open);
  if (!reason.empty()) {
    remove_file(temp_);
    if (held_open) throw TargetHeldOpen(reason);
    throw std::runtime_error("cannot replace it: " + reason);
  }
}

}  // namespace quorvel
