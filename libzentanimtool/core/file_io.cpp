#include "libzentanimtool/core/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, std::string* reason) {
  // Only a regular file has a size to read; a folder or a device is treated
  // like a file that cannot be opened.
  std::string why;
  if (!regularFileSize(path, &why)) {
    if (reason) *reason = path + ": " + why;
    return std::nullopt;
  }
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (reason) *reason = path + ": " + (errno != 0 ? systemErrorText(errno) : "the file cannot be opened");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  auto fail = [&path] {
    reasonMessage("Cannot read %s: %s\n", path.c_str(), errno != 0 ? systemErrorText(errno).c_str() : "short read");
    errorMessage("Error: file error.\n");
    raiseError("libzentanimtool_filewriter(80)");
  };
  if (std::fseek(file.get(), 0, SEEK_END) != 0) fail();
  long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) fail();
  bytes.resize(static_cast<size_t>(size));
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) fail();
  return bytes;
}

}  // namespace Zent::Tools
