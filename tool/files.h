// File names in the system's own spelling, and the few file operations the
// tool needs. Names are wide on Windows, so that any name a user can make
// reaches the file; elsewhere they are bytes, as the system keeps them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvel {

#if defined(_WIN32)
using FileName = std::wstring;
#else
using FileName = std::string;
#endif

// A file opened for reading, with other readers let in: read at any offset,
// or seen whole through a read-only map.
class NewFile;

class ReadOnlyFile {
 public:
  // Throws std::runtime_error with the system's reason.
  explicit ReadOnlyFile(const FileName& name);
  ~ReadOnlyFile() { close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // A file on disk, as opposed to a pipe or a device.
  bool is_plain_file() const { return plain_; }
  uint64_t size() const { return size_; }
  // Reads n bytes at offset, fewer only at the end of the file. Throws.
  size_t read_at(uint64_t offset, char* to, size_t n) const;
  // Reads on from the last read, for pipes and devices; 0 at the end. Throws.
  size_t read_next(char* to, size_t n);
  // Copies n bytes at offset to the end of out's file inside the system,
  // where it can, sparing the copies through this process's memory.
  // Returns how many it copied; the caller reads and writes the rest.
  uint64_t copy_into(uint64_t offset, uint64_t n, const NewFile& out) const;
  // Maps the whole file read-only; nullptr when the system refuses.
  const char* map();
  // Lets go of the map's resident pages; they are clean copies of the file
  // and come back from it when touched again.
  void drop_resident_pages() const;
  // Unmaps and closes, so that the file can be replaced.
  void close();

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
  mutable int pipe_[2] = {-1, -1};  // for copy_into, made on first use
  bool open_pipe() const;
  void close_pipe() const;
#endif
  const char* view_ = nullptr;
  uint64_t size_ = 0;
  bool plain_ = false;
};

// A file made to be written once and then kept under another name, written
// through the system's own calls so that a failure is told in the system's
// words for that very call. Until keep(), the system removes the file when the
// process ends, however it ends (a console closed, Ctrl+C, a crash): on
// Windows it is marked for deletion, elsewhere the interrupt signals remove
// it.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file only if the name is free: false when it was taken.
  // Throws std::runtime_error with the system's reason for any other failure.
  bool create(const FileName& name);
  // Writes all n bytes; throws std::runtime_error with the system's reason
  // for the write that failed, "the disk is full" in plain words.
  void write(const char* data, size_t n);
  // The file stays when the process ends, from here on.
  void keep();
  // Closes the file, throwing std::runtime_error when the last of its data
  // could not be written; a file not kept is removed.
  void close();

 private:
  friend class ReadOnlyFile;
  FileName name_;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};
// Whether the name is taken by something other than a plain file: a folder,
// a device, a pipe. A name that cannot be looked at counts as not taken, so
// that creating the file gives the real reason.
bool names_other_than_file(const FileName& name);
// Whether the name is a file that is marked read-only: on Windows its
// read-only attribute, elsewhere no write permission for anyone. Decided by
// the marks alone, so that a user allowed to write anyway still sees them.
bool is_read_only(const FileName& name);
// What a name stands for, as far as a person needs to be told.
enum class FileKind {
  Missing,  // nothing by that name, or its folder is missing
  File,
  Folder,
  Drive,    // a drive's root, as "C:" or "C:\" names it
  Device,   // a device or a pipe
  Unknown,  // cannot be looked at: opening it gives the reason
};
FileKind kind_of(const FileName& name);
// Whether both names reach one and the same existing file, however they are
// spelled: through links, letter case, short names, relative or full paths.
bool same_file(const FileName& a, const FileName& b);
// The folder that holds the named item, as a full path, for messages.
FileName folder_of(const FileName& name);
// Best effort: a file that cannot be removed is left as it is.
void remove_file(const FileName& name);
// Renames from over to, replacing a file already there. Returns the system's
// reason on failure, an empty string on success; held_open tells a target
// that another program holds open (a viewer showing the last copy), which the
// system reports as access denied.
std::string replace_file(const FileName& from, const FileName& to, bool& held_open);
// The name as UTF-8, for messages.
std::string display_name(const FileName& name);
// Whether name is spelled exactly as the ASCII text.
bool is_spelled(const FileName& name, const char* text);

}  // namespace quorvel
