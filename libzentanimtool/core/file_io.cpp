#include "libzentanimtool/core/file_io.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/path_text.h"

namespace Zent::Tools {
namespace {

enum class ReadOutcome { Read, NotOpened, ReadFailed };

// Reads on until the end of the file or until `bytes` holds `limit` bytes;
// false when the read fails.
bool readInto(FILE* file, std::vector<uint8_t>& bytes, size_t limit) {
  constexpr size_t CHUNK = 1 << 20;
  while (bytes.size() < limit) {
    const size_t wanted = std::min(CHUNK, limit - bytes.size());
    const size_t start = bytes.size();
    bytes.resize(start + wanted);
    const size_t count = std::fread(bytes.data() + start, 1, wanted, file);
    bytes.resize(start + count);
    if (count < wanted) return !std::ferror(file);
  }
  return true;
}

ReadOutcome readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason,
                     const LeadingBytesCheck* leading) {
  std::string why;
  if (!isReadableInput(path, why)) {
    reason = path + ": " + why;
    return ReadOutcome::NotOpened;
  }
  errno = 0;
  FileHandle file(openFile(path, "rb"));
  if (!file) {
    reason = path + ": " + (errno != 0 ? systemErrorText(errno) : "the file cannot be opened");
    return ReadOutcome::NotOpened;
  }
  auto failed = [&] {
    reason = path + ": " + (errno != 0 ? systemErrorText(errno) : "short read");
    return ReadOutcome::ReadFailed;
  };
  errno = 0;
  uint64_t largest = UINT64_MAX;
  if (leading) {
    if (!readInto(file.get(), bytes, leading->size)) return failed();
    leading->check(bytes);
    if (leading->largestSize) {
      if (!readInto(file.get(), bytes, std::max(leading->size, leading->sizeBytes))) return failed();
      largest = leading->largestSize(bytes);
    }
  }
  auto tooLong = [&] {
    reason = path + ": the file holds more than the " + std::to_string(largest) + " bytes its header gives";
    return ReadOutcome::ReadFailed;
  };
  // Never more than one byte beyond the largest size: enough to tell that
  // the file is longer.
  const size_t limit = largest >= SIZE_MAX ? SIZE_MAX : static_cast<size_t>(largest) + 1;
  // A regular file is read in one allocation of the size it has now; a named
  // pipe until its writer closes it.
  const std::optional<uint64_t> size = regularFileSize(path);
  if (size && *size > largest) return tooLong();
  if (size && *size > SIZE_MAX) {
    errno = EFBIG;
    return failed();
  }
  if (size) {
    const size_t expected = std::max(static_cast<size_t>(*size), bytes.size());
    bytes.reserve(expected);
    if (!readInto(file.get(), bytes, expected)) return failed();
    // Done unless the file has more than its size said (it grew, or it is
    // one of the system's files that tell no size).
    const int next = std::fgetc(file.get());
    if (next == EOF) return std::ferror(file.get()) ? failed() : ReadOutcome::Read;
    bytes.push_back(static_cast<uint8_t>(next));
  }
  if (!readInto(file.get(), bytes, limit)) return failed();
  if (bytes.size() > largest) return tooLong();
  return ReadOutcome::Read;
}

}  // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, std::string* reason,
                                                  const LeadingBytesCheck* leading) {
  std::vector<uint8_t> bytes;
  std::string why;
  switch (readFile(path, bytes, why, leading)) {
    case ReadOutcome::Read:
      return bytes;
    case ReadOutcome::NotOpened:
      if (reason) *reason = why;
      return std::nullopt;
    case ReadOutcome::ReadFailed:
      break;
  }
  reasonMessage("Cannot read %s\n", why.c_str());
  errorMessage("Error: file error.\n");
  raiseError("libzentanimtool_filewriter(80)");
}

std::optional<std::vector<uint8_t>> readWholeFileOrReason(const std::string& path, std::string& reason,
                                                          const LeadingBytesCheck* leading) {
  std::vector<uint8_t> bytes;
  if (readFile(path, bytes, reason, leading) != ReadOutcome::Read) return std::nullopt;
  return bytes;
}

}  // namespace Zent::Tools
