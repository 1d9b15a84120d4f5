// File names in the system's own spelling, and the few file operations the
// tool needs. Names are wide on Windows, so that any name a user can make
// reaches the file; elsewhere they are bytes, as the system keeps them.
#pragma once

#include <cstdio>
#include <string>

namespace quorvel {

#if defined(_WIN32)
using FileName = std::wstring;
#else
using FileName = std::string;
#endif

// fopen for any file name.
std::FILE* open_file(const FileName& name, const char* mode);
// Creates the file for binary writing only if the name is free; errno is
// EEXIST when it was taken.
std::FILE* create_new_file(const FileName& name);
// Whether the name is taken by something other than a plain file: a folder,
// a device, a pipe. A name that cannot be looked at counts as not taken, so
// that creating the file gives the real reason.
bool names_other_than_file(const FileName& name);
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
// Best effort: a file that cannot be removed is left as it is.
void remove_file(const FileName& name);
// Renames from over to, replacing a file already there. Returns the system's
// reason on failure, an empty string on success.
std::string replace_file(const FileName& from, const FileName& to);
// The name as UTF-8, for messages.
std::string display_name(const FileName& name);
// Whether name is spelled exactly as the ASCII text.
bool is_spelled(const FileName& name, const char* text);

}  // namespace quorvel
