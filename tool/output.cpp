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

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Unique per process and attempt, so two runs at once never share a file.
fs::path temp_name_beside(const fs::path& target) {
  static std::mt19937_64 rng(std::random_device{}() ^
                             static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::path name = target.filename();
  name += ".quorvel-" + std::to_string(QUORVEL_PID) + "-" + std::to_string(rng() % 1000000000) + ".tmp";
  return target.parent_path() / name;
}

}  // namespace

std::FILE* open_file(const fs::path& path, const char* mode) {
#if defined(_WIN32)
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

AtomicOutput::AtomicOutput(fs::path target) : target_(std::move(target)), buffer_(kBufferSize) {
  // Renaming over a device or a folder would destroy it, not write to it.
  std::error_code ec;
  auto status = fs::status(target_, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) throw std::runtime_error("not a regular file");
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    temp_ = temp_name_beside(target_);
    std::error_code ec;
    if (fs::exists(temp_, ec)) continue;
    file_ = open_file(temp_, "wb");
  }
  if (!file_) throw std::runtime_error(std::string("cannot create a file beside it: ") + std::strerror(errno));
}

AtomicOutput::~AtomicOutput() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void AtomicOutput::fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void AtomicOutput::flush() {
  if (used_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) fail("write error");
  used_ = 0;
}

void AtomicOutput::write(std::string_view s) {
  offset_ += s.size();
  if (used_ + s.size() <= buffer_.size()) {
    std::memcpy(buffer_.data() + used_, s.data(), s.size());
    used_ += s.size();
    return;
  }
  flush();
  if (s.size() >= buffer_.size() / 2) {
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) fail("write error");
    return;
  }
  std::memcpy(buffer_.data(), s.data(), s.size());
  used_ = s.size();
}

void AtomicOutput::restart() {
  used_ = 0;
  offset_ = 0;
  std::fclose(file_);
  file_ = open_file(temp_, "wb");
  if (!file_) fail("cannot reopen the temporary file");
}

void AtomicOutput::commit() {
  flush();
  if (std::fflush(file_) != 0) fail("write error");
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) fail("write error");
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) throw std::runtime_error("cannot replace it: " + ec.message());
  temp_.clear();
}

}  // namespace quorvel
