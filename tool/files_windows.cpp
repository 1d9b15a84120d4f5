#include <windows.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "../framework/long_path.h"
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

std::wstring full_path(const FileName& name) {
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  DWORD n = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
  full.resize(n < size ? n : 0);
  return full;
}

// The name that the file calls are given: as spelled, unless its full path is
// too long for that, when it goes in the long form.
std::wstring system_name(const FileName& name) {
  if (name.compare(0, 4, L"\\\\?\\") == 0) return name;
  std::wstring full = full_path(name);
  if (!longpath::NeedsLongForm(full.size())) return name;
  longpath::Prefix prefix = longpath::LongFormPrefix(full.c_str());
  return prefix.text + full.substr(prefix.replaced);
}

// Told without the long form's prefix, as a person writes the path.
std::wstring readable(const std::wstring& path) {
  longpath::Prefix prefix = longpath::ReadablePrefix(path.c_str());
  return prefix.text + path.substr(prefix.replaced);
}

// Opened without access rights: that sees folders, devices and pipes for what
// they are, and works on files that others hold open.
HANDLE open_to_look_at(const FileName& name) {
  return CreateFileW(system_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const FileName& name) {
  // Others may read the file meanwhile, and even write it as before; the
  // system keeps a mapped file from shrinking under the map.
  HANDLE h = CreateFileW(system_name(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error(system_message(GetLastError()));
  handle_ = h;
  LARGE_INTEGER size;
  plain_ = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size);
  size_ = plain_ ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// Windows has no call that copies part of one file into another.
uint64_t ReadOnlyFile::copy_into(uint64_t, uint64_t, const NewFile&) const { return 0; }

size_t ReadOnlyFile::read_at(uint64_t offset, char* to, size_t n) const {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!ReadFile(static_cast<HANDLE>(handle_), to + done, want, &got, &at)) {
      DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throw std::runtime_error("read error: " + system_message(error));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

size_t ReadOnlyFile::read_next(char* to, size_t n) {
  DWORD got = 0;
  if (ReadFile(static_cast<HANDLE>(handle_), to, static_cast<DWORD>(std::min<size_t>(n, 1u << 30)), &got, nullptr))
    return got;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  throw std::runtime_error("read error: " + system_message(error));
}

const char* ReadOnlyFile::map() {
  if (view_ || size_ == 0 || size_ > SIZE_MAX) return view_;
  HANDLE m = CreateFileMappingW(static_cast<HANDLE>(handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!m) return nullptr;
  view_ = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size_)));
  if (view_) mapping_ = m;
  else CloseHandle(m);
  return view_;
}

void ReadOnlyFile::drop_resident_pages() const {
  if (!view_) return;
  // Windows takes pages out of the working set when a range never locked is
  // unlocked; Wine lets go of them on MEM_RESET. Either way they are clean.
  void* view = const_cast<char*>(view_);
  VirtualUnlock(view, static_cast<SIZE_T>(size_));
  VirtualAlloc(view, static_cast<SIZE_T>(size_), MEM_RESET, PAGE_READONLY);
}

void ReadOnlyFile::close() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  if (mapping_) CloseHandle(static_cast<HANDLE>(mapping_));
  mapping_ = nullptr;
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

namespace {

// A file marked so loses it when its last handle closes, whenever that is:
// unlike a file opened to be deleted on close, the mark can be taken back.
bool mark_for_deletion(HANDLE h, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleted)};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool is_disk_full(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

}  // namespace

// A file whose mark was refused is removed by name.
NewFile::~NewFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  if (!name_.empty()) DeleteFileW(system_name(name_).c_str());
}

bool NewFile::create(const FileName& name) {
  // Others may read it meanwhile, and may not write it; DELETE lets it be marked.
  HANDLE h = CreateFileW(system_name(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throw std::runtime_error(is_disk_full(error) ? "the disk is full" : system_message(error));
  }
  handle_ = h;
  name_ = name;
  // Where the mark is refused, the file is removed as before, unless the process is killed.
  mark_for_deletion(h, true);
  return true;
}

void NewFile::write(const char* data, size_t n) {
  while (n > 0) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(static_cast<HANDLE>(handle_), data, want, &put, nullptr)) {
      DWORD error = GetLastError();
      throw std::runtime_error(is_disk_full(error) ? "the disk is full" : "write error: " + system_message(error));
    }
    // A disk that takes nothing and reports no error is full.
    if (put == 0) throw std::runtime_error("the disk is full");
    data += put;
    n -= put;
  }
}

void NewFile::keep() {
  if (!mark_for_deletion(static_cast<HANDLE>(handle_), false)) {
    DWORD error = GetLastError();
    // A file never marked needs no unmarking.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
      throw std::runtime_error("cannot keep the copy: " + system_message(error));
  }
  name_.clear();
}

void NewFile::close() {
  HANDLE h = static_cast<HANDLE>(handle_);
  handle_ = nullptr;
  bool closed = h == nullptr || CloseHandle(h);
  DWORD error = closed ? 0 : GetLastError();
  if (!name_.empty()) DeleteFileW(system_name(name_).c_str());
  name_.clear();
  if (!closed) throw std::runtime_error(is_disk_full(error) ? "the disk is full" : "write error: " + system_message(error));
}

bool names_other_than_file(const FileName& name) {
  HANDLE h = open_to_look_at(name);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(h);
  return !file;
}

bool is_read_only(const FileName& name) {
  DWORD attributes = GetFileAttributesW(system_name(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileKind kind_of(const FileName& name) {
  HANDLE h = open_to_look_at(name);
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

// The volume and the file's number on it name a file whatever its spelling.
bool same_file(const FileName& a, const FileName& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const FileName* names[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    HANDLE h = open_to_look_at(*names[i]);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(h, &info[i]);
    CloseHandle(h);
    if (!known) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

FileName folder_of(const FileName& name) {
  std::wstring full = readable(full_path(name));
  size_t end = full.find_last_of(L"\\/");
  if (end == std::wstring::npos) return full;
  // A drive's root keeps its separator: "C:\".
  return full.substr(0, end == 2 && full[1] == L':' ? 3 : end);
}

void remove_file(const FileName& name) { DeleteFileW(system_name(name).c_str()); }

namespace {

// The system says "access denied" when the target is held open without
// leave to delete it, or mapped, as a viewer does; opening it to delete then
// meets the other program's hold, or succeeds, which says the right to delete
// it is there.
bool held_by_another_program(const FileName& name) {
  if (is_read_only(name)) return false;
  HANDLE h = CreateFileW(system_name(name).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return true;
}

}  // namespace

std::string replace_file(const FileName& from, const FileName& to, bool& held_open) {
  held_open = false;
  if (MoveFileExW(system_name(from).c_str(), system_name(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
    held_open = held_by_another_program(to);
  return system_message(error);
}

std::string display_name(const FileName& spelled) {
  std::wstring name = readable(spelled);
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
