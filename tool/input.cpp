#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

std::string read_whole(const FileName& path) {
  std::FILE* f = open_file(path, "rb");
  if (!f) throw std::runtime_error(std::strerror(errno));
  std::string data;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw std::runtime_error("read error");
  return data;
}

}  // namespace

InputFile::InputFile(const FileName& path) {
#if !defined(_WIN32)
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    owned_ = read_whole(path);  // not a plain file: a pipe or a device
    data_ = owned_.data();
    size_ = owned_.size();
    return;
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ > 0) {
    void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const char*>(p);
      mapped_ = true;
      madvise(p, size_, MADV_SEQUENTIAL);
    }
  }
  ::close(fd);
  if (mapped_ || size_ == 0) return;
#endif
  owned_ = read_whole(path);
  data_ = owned_.data();
  size_ = owned_.size();
}

InputFile::~InputFile() {
#if !defined(_WIN32)
  if (mapped_) munmap(const_cast<char*>(data_), size_);
#endif
}

void InputFile::release(size_t from, size_t to) const {
#if !defined(_WIN32)
  // The system maps neighbouring pages back in on every fault, so dropping
  // exact ranges leaks; dropping the whole mapping now and then does not.
  // The pages are clean copies of the file and return from the cache if
  // needed again.
  constexpr size_t kDropEvery = size_t(8) << 20;
  if (!mapped_ || to <= from) return;
  copied_since_drop_ += to - from;
  if (copied_since_drop_ < kDropEvery) return;
  copied_since_drop_ = 0;
  madvise(const_cast<char*>(data_), size_, MADV_DONTNEED);
#else
  (void)from;
  (void)to;
#endif
}

}  // namespace quorvel
