#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "files.h"

namespace quorvel {

namespace {

std::string system_message(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  if (n == 0) return "system error " + std::to_string(error);
  return std::string(text, n);
}

// "C:", "C:\\" or "C:/": what a drive letter names.
bool is_drive_name(const FileName& name) {
  bool letter = name.size() >= 2 && name[1] == L':' && ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
  return letter && (name.size() == 2 || (name.size() == 3 && (name[2] == L'\\' || name[2] == L'/')));
}

}  // namespace

std::FILE* open_file(const FileName& name, const char* mode) {
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(name.c_str(), wide_mode.c_str());
}

std::FILE* create_new_file(const FileName& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                             ? EACCES
            : error == ERROR_PATH_NOT_FOUND                            ? ENOENT
            : error == ERROR_DISK_FULL                                 ? ENOSPC
                                                                       : EIO;
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

bool names_other_than_file(const FileName& name) {
  // Opening without access rights sees folders, devices and pipes for what
  // they are, where the attributes alone would not.
  HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(h);
  return !file;
}

FileKind kind_of(const FileName& name) {
  // Opening without access rights sees folders, devices and pipes for what
  // they are, and works on files that others hold open.
  HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
                   error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE || error == ERROR_NOT_READY;
    return missing ? FileKind::Missing : FileKind::Unknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  FileKind kind = FileKind::Device;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
    kind = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::File
           : is_drive_name(name)                               ? FileKind::Drive
                                                               : FileKind::Folder;
  CloseHandle(h);
  return kind;
}

void remove_file(const FileName& name) { DeleteFileW(name.c_str()); }

std::string replace_file(const FileName& from, const FileName& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return system_message(GetLastError());
}

std::string display_name(const FileName& name) {
  int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &text[0], n, nullptr, nullptr);
  return text;
}

bool is_spelled(const FileName& name, const char* text) {
  size_t i = 0;
  for (; i < name.size() && text[i]; ++i)
    if (name[i] != static_cast<unsigned char>(text[i])) return false;
  return i == name.size() && !text[i];
}

}  // namespace quorvel
