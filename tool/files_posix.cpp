#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
uint64_t ReadOnlyFile::copy_into(uint64_t offset, uint64_t n, const NewFile& out) const {
  uint64_t done = 0;
#if defined(__linux__)
  if (!open_pipe()) return 0;
  const int to = out.fd_;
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

namespace {

// The files not yet kept, for the signal handler to remove: fixed room, since
// a handler may neither allocate nor lock. The tool makes one at a time.
constexpr int kPendingFiles = 4;
constexpr size_t kPendingName = 4096;
char pending_names[kPendingFiles][kPendingName];
volatile std::sig_atomic_t pending_in_use[kPendingFiles];

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the files not kept, then ends the process as the signal would have.
extern "C" void remove_pending_and_end(int signal) {
  for (int i = 0; i < kPendingFiles; ++i)
    if (pending_in_use[i]) unlink(pending_names[i]);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Once per process. A signal that the caller ignores (a job started in the
// background, nohup) stays ignored.
void remove_pending_on_interrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : kInterrupts) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = remove_pending_and_end;
    sigemptyset(&handler.sa_mask);
    for (int other : kInterrupts) sigaddset(&handler.sa_mask, other);
    sigaction(signal, &handler, nullptr);
  }
}

// The slot that holds the name, or -1 when there is no room or the name is too long.
int note_pending(const std::string& name) {
  if (name.size() >= kPendingName) return -1;
  for (int i = 0; i < kPendingFiles; ++i) {
    if (pending_in_use[i]) continue;
    std::memcpy(pending_names[i], name.c_str(), name.size() + 1);
    pending_in_use[i] = 1;
    return i;
  }
  return -1;
}

void forget_pending(const std::string& name) {
  for (int i = 0; i < kPendingFiles; ++i)
    if (pending_in_use[i] && name == pending_names[i]) pending_in_use[i] = 0;
}

std::string write_failure(int error) {
  return error == ENOSPC ? "the disk is full" : std::string("write error: ") + std::strerror(error);
}

}  // namespace

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) {
    unlink(name_.c_str());
    forget_pending(name_);
  }
}

bool NewFile::create(const FileName& name) {
  remove_pending_on_interrupt();
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    if (error == EEXIST) return false;
    throw std::runtime_error(error == ENOSPC ? "the disk is full" : std::strerror(error));
  }
  fd_ = fd;
  name_ = name;
  note_pending(name_);
  return true;
}

void NewFile::write(const char* data, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd_, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw std::runtime_error(write_failure(errno));
    if (put == 0) throw std::runtime_error(write_failure(ENOSPC));
    data += put;
    n -= static_cast<size_t>(put);
  }
}

void NewFile::keep() {
  forget_pending(name_);
  name_.clear();
}

void NewFile::close() {
  int fd = fd_;
  fd_ = -1;
  int error = fd >= 0 && ::close(fd) != 0 ? errno : 0;
  if (!name_.empty()) {
    unlink(name_.c_str());
    forget_pending(name_);
    name_.clear();
  }
  // A file system that writes on close (a network share) may fail only now.
  if (error != 0 && error != EINTR) throw std::runtime_error(write_failure(error));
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

// A file open elsewhere is replaced all the same: those who hold it keep the old one.
std::string replace_file(const FileName& from, const FileName& to, bool& held_open) {
  held_open = false;
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : std::strerror(errno);
}

std::string display_name(const FileName& name) { return name; }

bool is_spelled(const FileName& name, const char* text) { return name == text; }

}  // namespace quorvel
