#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files.h"

namespace quorvel {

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
