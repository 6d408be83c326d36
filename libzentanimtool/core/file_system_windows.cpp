// The file-system calls of file_system.h on Windows, through the
// wide-character Windows API: names arrive as UTF-8 and are converted to
// UTF-16, so drive letters, backslashes, spaces and any letters work.
//
// What differs from POSIX and why:
// - Devices are names (NUL, CON, COM1, ... in any folder, with any extension)
//   or \\.\ paths; a \\.\pipe\ name is a named pipe. Both are written
//   through and never replaced, as devices and named pipes are on POSIX.
// - A file is put in place with MoveFileExW, which replaces the destination
//   in one step. Windows refuses to replace a read-only file: its attribute
//   is cleared for the move and set again on the new file, so that a
//   read-only destination is replaced and stays read-only, as on POSIX. A
//   destination another program holds open without sharing it for deletion
//   cannot be replaced; the move is retried for a moment (virus scanners
//   and indexers open new files briefly), then the output fails and the
//   destination stays as it was.
// - Reasons use the words the POSIX build prints for the same failure where
//   there is one, so that messages read the same on both systems.
#include "libzentanimtool/core/file_system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cwctype>
#include <random>
#include <system_error>

#include "libzentanimtool/core/temporary_files.h"
#include "libzentanimtool/core/windows_text.h"

namespace Zent::Tools {
namespace {

// The longest file name (in UTF-16 units) NTFS, FAT and ReFS take.
constexpr size_t LONGEST_NAME = 255;

std::wstring wide(const std::string& path) { return wideFromUtf8(path); }

// The words for a Windows error code: those of the matching POSIX error
// where there is one, else the system's own message.
std::string windowsErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "the file is in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return "the name is not a valid Windows file name";
    case ERROR_NOT_READY:
      return "No such device";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? utf8FromWide(std::wstring_view(text, length)) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

std::string lastErrorText() { return windowsErrorText(GetLastError()); }

bool isMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE;
}

// The last component of a path, without the folders before it.
std::wstring lastComponent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (slash == std::wstring::npos && name.size() >= 2 && name[1] == L':') name = name.substr(2);  // "C:NUL"
  return name;
}

// NUL, CON, PRN, AUX, COM1..COM9, LPT1..LPT9, CONIN$ and CONOUT$ name devices
// in every folder, whatever follows a dot and with trailing blanks and dots.
bool isDeviceName(const std::wstring& path) {
  std::wstring name = lastComponent(path);
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  if (name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"CONIN$" ||
      name == L"CONOUT$")
    return true;
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
         name[3] >= L'1' && name[3] <= L'9';
}

// \\.\ (and //./) paths are the device namespace: \\.\pipe\..., \\.\NUL, ...
bool isDevicePath(const std::wstring& path) {
  return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
         path[2] == L'.' && (path[3] == L'\\' || path[3] == L'/');
}

bool isNamedPipePath(const std::wstring& path) {
  if (!isDevicePath(path) || path.size() < 9) return false;
  std::wstring kind = path.substr(4, 5);
  for (wchar_t& c : kind) c = static_cast<wchar_t>(std::towlower(c));
  return kind == L"pipe\\" || kind == L"pipe/";
}

bool isStreamPath(const std::wstring& path) { return isDevicePath(path) || isDeviceName(path); }

// Where a symbolic link (or junction) ends: the final path of the file it
// leads to, without the \\?\ prefix Windows puts before it.
std::optional<std::wstring> finalPath(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring result(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, result.data(), static_cast<DWORD>(result.size()), 0);
  if (length >= result.size()) {
    result.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, result.data(), static_cast<DWORD>(result.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= result.size()) return std::nullopt;
  result.resize(length);
  if (result.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + result.substr(8);
  if (result.compare(0, 4, L"\\\\?\\") == 0) return result.substr(4);
  return result;
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

std::optional<FileIdentity> identityOf(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool ok = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// The absolute form of a path, with "." and ".." resolved.
std::wstring fullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring result(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, result.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  result.resize(length);
  return result;
}

bool attributesOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

std::string uniqueSuffix() {
  static const uint64_t processBits = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^ GetCurrentProcessId();
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t value = processBits + 0x9E3779B97F4A7C15ull * ++counter;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += digits[value % 36];
    value /= 36;
  }
  return suffix;
}

// The folder part of a path as written, with its separator ("" for none).
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

}  // namespace

std::optional<Destination> inspectDestination(const std::string& path, std::string& reason) {
  Destination destination;
  destination.target = path;
  std::wstring name = wide(path);
  if (isStreamPath(name)) {
    destination.kind = Destination::Kind::Stream;
    return destination;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributesOf(name, data)) {
    const DWORD error = GetLastError();
    if (isMissingError(error)) {
      destination.kind = Destination::Kind::Missing;
      return destination;
    }
    reason = windowsErrorText(error);
    return std::nullopt;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link stays a link: the file it leads to is the one replaced.
    if (const std::optional<std::wstring> target = finalPath(name)) {
      destination.target = utf8FromWide(*target);
      name = *target;
      if (!attributesOf(name, data)) {
        reason = lastErrorText();
        return std::nullopt;
      }
    }
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    destination.kind = Destination::Kind::Other;
  } else {
    destination.kind = Destination::Kind::Regular;
    destination.permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
  }
  return destination;
}

std::FILE* createTemporaryFile(const std::string& destination, std::string& createdPath, std::string& reason) {
  const std::string folder = folderOf(destination);
  const size_t nameLength = wide(destination.substr(folder.size())).size();
  constexpr int ATTEMPTS = 64;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const std::string suffix = uniqueSuffix();
    // A name near the file system's limit has no room for the suffix.
    const std::string path = nameLength + 4 + suffix.size() <= LONGEST_NAME ? destination + ".tmp" + suffix
                                                                            : folder + ".zentanim.tmp" + suffix;
    // CREATE_NEW: fail rather than open a file that already exists.
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      reason = windowsErrorText(error);
      return nullptr;
    }
    registerTemporaryFile(path);
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (!file) {
      if (descriptor >= 0)
        _close(descriptor);
      else
        CloseHandle(handle);
      removeFile(path);
      reason = "the file cannot be opened";
      return nullptr;
    }
    createdPath = path;
    return file;
  }
  reason = windowsErrorText(ERROR_FILE_EXISTS);
  return nullptr;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& reason) {
  const std::wstring source = wide(from);
  const std::wstring target = wide(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                        !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (readOnly) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // About 1.3 s in all: long enough for a scanner's look at the file, short
  // enough that a file kept open by an editor fails soon.
  constexpr int ATTEMPTS = 8;
  DWORD error = 0;
  bool moved = false;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      moved = true;
      break;
    }
    error = GetLastError();
    const bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                       (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES);
    if (!inUse || attempt + 1 == ATTEMPTS) break;
    Sleep(10u << attempt);
  }
  if (readOnly) {
    const DWORD now = GetFileAttributesW(target.c_str());
    SetFileAttributesW(target.c_str(), (moved && now != INVALID_FILE_ATTRIBUTES ? now : attributes) |
                                           FILE_ATTRIBUTE_READONLY);
  }
  if (moved) {
    unregisterTemporaryFile(from);
    return true;
  }
  reason = windowsErrorText(error);
  return false;
}

void removeFile(const std::string& path) {
  DeleteFileW(wide(path).c_str());
  unregisterTemporaryFile(path);
}

bool isSameFile(const std::string& a, const std::string& b) {
  const std::wstring aName = wide(a);
  const std::wstring bName = wide(b);
  const std::optional<FileIdentity> aIdentity = identityOf(aName);
  const std::optional<FileIdentity> bIdentity = identityOf(bName);
  if (aIdentity && bIdentity)
    return aIdentity->volume == bIdentity->volume && aIdentity->indexHigh == bIdentity->indexHigh &&
           aIdentity->indexLow == bIdentity->indexLow;
  if (aIdentity || bIdentity) return false;
  // Neither exists: the same absolute name, letter case aside (as NTFS and
  // FAT compare names).
  const std::wstring aFull = fullPath(aName);
  const std::wstring bFull = fullPath(bName);
  return CompareStringOrdinal(aFull.c_str(), static_cast<int>(aFull.size()), bFull.c_str(),
                              static_cast<int>(bFull.size()), TRUE) == CSTR_EQUAL;
}

bool isReadableInput(const std::string& path, std::string& reason) {
  const std::wstring name = wide(path);
  if (isNamedPipePath(name)) return true;
  if (isStreamPath(name)) {
    reason = "it is a device, not a file";
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributesOf(name, data)) {
    reason = lastErrorText();
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "it is a folder, not a file";
    return false;
  }
  return true;
}

std::optional<uint64_t> regularFileSize(const std::string& path, std::string* reason) {
  const std::wstring name = wide(path);
  if (isStreamPath(name)) {
    if (reason) *reason = "it is not a regular file";
    return std::nullopt;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributesOf(name, data)) {
    if (reason) *reason = lastErrorText();
    return std::nullopt;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (reason) *reason = "it is a folder, not a file";
    return std::nullopt;
  }
  return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::optional<int64_t> modificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributesOf(wide(path), data)) return std::nullopt;
  return static_cast<int64_t>(static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                              data.ftLastWriteTime.dwLowDateTime);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void applyPermissions(std::FILE*, unsigned) {}

std::string systemErrorText(int error) {
  // The C library's words for the errors the tools meet, as the POSIX build
  // prints them (Microsoft's C library words a few of them differently).
  switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case EEXIST: return "File exists";
    case EISDIR: return "Is a directory";
    case ENOTDIR: return "Not a directory";
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    case EIO: return "Input/output error";
    case EPIPE: return "Broken pipe";
    case EBADF: return "Bad file descriptor";
    case EINVAL: return "Invalid argument";
    case ENAMETOOLONG: return "File name too long";
    case EMFILE: return "Too many open files";
    case ENOMEM: return "Cannot allocate memory";
    case EROFS: return "Read-only file system";
    default: return std::generic_category().message(error);
  }
}

}  // namespace Zent::Tools
