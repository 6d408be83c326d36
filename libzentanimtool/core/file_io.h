#pragma once
// Whole-file read: the file's bytes in one block. A regular file or a named
// pipe can be read (a pipe as a stream, until its end); a folder or a device
// is refused before anything is read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Zent::Tools {

// A stdio file that closes itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A look at the first bytes before the rest is read, so that a large file of
// the wrong kind is refused at once: check receives the first `size` bytes
// (all of them when the file is shorter) and raises to refuse the file. When
// the first sizeBytes bytes tell how long the file is, largestSize returns
// that many bytes (after check has passed), and a file that holds more is
// refused without reading beyond them.
struct LeadingBytesCheck {
  size_t size = 0;
  std::function<void(std::span<const uint8_t>)> check;
  size_t sizeBytes = 0;
  std::function<uint64_t(std::span<const uint8_t>)> largestSize;  // empty: any size
};

// Returns no block when the path is not a file that can be read or cannot be
// opened; reason then says why ("<path>: <the system's words>"). A read that
// fails on the way prints "Cannot read <path>: <why>" and "Error: file
// error.\n" and raises "libzentanimtool_filewriter(80)".
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, std::string* reason = nullptr,
                                                  const LeadingBytesCheck* leading = nullptr);

// As readWholeFile, but a read that fails on the way also returns no block
// with the reason instead of raising.
std::optional<std::vector<uint8_t>> readWholeFileOrReason(const std::string& path, std::string& reason,
                                                          const LeadingBytesCheck* leading = nullptr);

}  // namespace Zent::Tools
