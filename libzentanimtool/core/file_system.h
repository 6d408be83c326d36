#pragma once
// The few file-system operations the tools need beyond plain file streams:
// what a destination is, a new temporary file beside it, replacing a file by
// another, removing one, telling whether two names lead to the same file, and
// asking whether a path can be read as an input. Failures come back with the
// system's words for them.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Zent::Tools {

// What a path names when a file is written to it.
struct Destination {
  enum class Kind {
    Missing,  // nothing there yet: a new file
    Regular,  // a file, replaced whole
    Stream,   // a device or a named pipe: written through, never replaced
    Other,    // a folder or anything else: writing fails when the file is put in place
  };
  Kind kind = Kind::Missing;
  // The file that is written: the path itself, or where its chain of
  // symbolic links ends, so that the link stays a link.
  std::string target;
  unsigned permissions = 0;  // of a regular file
};

// The destination at path; none (and the reason) when its links cannot be
// followed.
std::optional<Destination> inspectDestination(const std::string& path, std::string& reason);

// Creates and opens for binary writing a file that did not exist before, in
// the folder of `destination`, named after it with ".tmp" and a unique suffix
// (a short fixed name with the suffix when that would be too long for the
// file system). It gets the usual permissions of a new file and is removed if
// the process is stopped by a termination signal before it is renamed or
// removed. Returns null (and the reason) when no such file can be created.
std::FILE* createTemporaryFile(const std::string& destination, std::string& createdPath, std::string& reason);

// Renames from to `to`, replacing a file that is already there.
bool replaceFile(const std::string& from, const std::string& to, std::string& reason);

// Removes a file if it exists; errors are ignored.
void removeFile(const std::string& path);

// Whether two names lead to one file: the same device and inode when both
// exist, the same path once links and "." or ".." are resolved when neither
// does.
bool isSameFile(const std::string& a, const std::string& b);

// Whether path can be read as an input: a regular file or a named pipe. A
// folder, a device or a missing path is refused with the reason.
bool isReadableInput(const std::string& path, std::string& reason);

// The size of a regular file; none for a missing path, a folder or a device
// (then reason says which).
std::optional<uint64_t> regularFileSize(const std::string& path, std::string* reason = nullptr);

// When a regular file was last written, in the file system's finest steps
// (nanoseconds on Linux, 100 ns on Windows: the C++ library's own
// last_write_time tells only whole seconds there); none when it cannot be
// told. Only compared with times of the same system.
std::optional<int64_t> modificationTime(const std::string& path);

// Whether path names a folder (links followed).
bool isFolder(const std::string& path);

// Gives a new, still open file the permission bits of the file it is to
// replace. (On Windows, where the read-only attribute would keep the new file
// from being put in place, replaceFile carries that attribute over instead.)
void applyPermissions(std::FILE* file, unsigned permissions);

// The system's text for an errno value.
std::string systemErrorText(int error);

}  // namespace Zent::Tools
