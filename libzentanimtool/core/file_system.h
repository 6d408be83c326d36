#pragma once
// The few file-system operations the tools need beyond plain file streams:
// a new temporary file, replacing a file by another, removing one and asking
// for a regular file's size. Portable (standard library only); failures come
// back with the system's words for them.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Zent::Tools {

// Creates and opens for binary writing a file that did not exist before,
// named prefix followed by a unique suffix; it gets the usual permissions of
// a new file. Returns null (and the reason) when no such file can be created.
std::FILE* createTemporaryFile(const std::string& prefix, std::string& createdPath, std::string& reason);

// Renames from to `to`, replacing a file that is already there.
bool replaceFile(const std::string& from, const std::string& to, std::string& reason);

// Removes a file if it exists; errors are ignored.
void removeFile(const std::string& path);

// The size of a regular file; none for a missing path, a folder or a device
// (then reason says which).
std::optional<uint64_t> regularFileSize(const std::string& path, std::string* reason = nullptr);

// The system's text for an errno value.
std::string systemErrorText(int error);

}  // namespace Zent::Tools
