#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "files.h"

namespace quorvel {

namespace {

constexpr uint64_t kPipeSize = uint64_t(1) << 20;

}  // namespace

ReadOnlyFile::ReadOnlyFile(const FileName& name) {
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    int error = errno;
    close();
    throw std::runtime_error(std::strerror(error));
  }
  plain_ = S_ISREG(st.st_mode);
  size_ = plain_ ? static_cast<uint64_t>(st.st_size) : 0;
}

size_t ReadOnlyFile::read_at(uint64_t offset, char* to, size_t n) const {
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("read error: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Through a pipe of 1 MiB rather than by copy_file_range, which moves the
// data through a small pipe of its own: 1 GB in streams of 1 MB at
// unaligned offsets took 0.20 s this way against 0.29 s by that call.
uint64_t ReadOnlyFile::copy_into(uint64_t offset, uint64_t n, std::FILE* out) const {
  uint64_t done = 0;
#if defined(__linux__)
  if (!open_pipe()) return 0;
  const int to = fileno(out);
  while (done < n) {
    loff_t from = static_cast<loff_t>(offset + done);
    size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kPipeSize));
    ssize_t got = splice(fd_, &from, pipe_[1], nullptr, want, SPLICE_F_MOVE);
    if (got < 0 && errno == EINTR) continue;
    // Unsupported here, or an error the caller's own reads and writes
    // will meet again and report.
    if (got <= 0) break;
    while (got > 0) {
      ssize_t put = splice(pipe_[0], nullptr, to, nullptr, static_cast<size_t>(got), SPLICE_F_MOVE);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // What is left in the pipe must not reach the next copy.
        close_pipe();
        return done;
      }
      got -= put;
      done += static_cast<uint64_t>(put);
    }
  }
#else
  (void)offset, (void)n, (void)out;
#endif
  return done;
}

bool ReadOnlyFile::open_pipe() const {
#if defined(__linux__)
  if (pipe_[0] >= 0) return true;
  if (pipe2(pipe_, O_CLOEXEC) != 0) return false;
  // Refused above the system's limit for pipes; the default size still works.
  fcntl(pipe_[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize));
  return true;
#else
  return false;
#endif
}

void ReadOnlyFile::close_pipe() const {
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

size_t ReadOnlyFile::read_next(char* to, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, to, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw std::runtime_error(std::string("read error: ") + std::strerror(errno));
  }
}

const char* ReadOnlyFile::map() {
  if (view_ || size_ == 0 || size_ > SIZE_MAX) return view_;
  void* p = mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  view_ = static_cast<const char*>(p);
  return view_;
}

void ReadOnlyFile::drop_resident_pages() const {
  if (view_) madvise(const_cast<char*>(view_), static_cast<size_t>(size_), MADV_DONTNEED);
}

void ReadOnlyFile::close() {
  close_pipe();
  if (view_) munmap(const_cast<char*>(view_), static_cast<size_t>(size_));
  view_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::FILE* open_file(const FileName& name, const char* mode) { return std::fopen(name.c_str(), mode); }

std::FILE* create_new_file(const FileName& name) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

bool names_other_than_file(const FileName& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool same_file(const FileName& a, const FileName& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

FileName folder_of(const FileName& name) {
  size_t slash = name.find_last_of('/');
  FileName folder = slash == FileName::npos ? FileName(".") : slash == 0 ? FileName("/") : name.substr(0, slash);
  char* full = ::realpath(folder.c_str(), nullptr);
  if (!full) return folder;
  FileName result(full);
  std::free(full);
  return result;
}

bool is_read_only(const FileName& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

FileKind kind_of(const FileName& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
  if (S_ISREG(st.st_mode)) return FileKind::File;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Device;
}

void remove_file(const FileName& name) { unlink(name.c_str()); }

std::string replace_file(const FileName& from, const FileName& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : std::strerror(errno);
}

std::string display_name(const FileName& name) { return name; }

bool is_spelled(const FileName& name, const char* text) { return name == text; }

}  // namespace quorvel
