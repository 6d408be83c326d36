#pragma once
// An output file that appears only when it is complete. The data goes to a
// temporary file in the destination's folder, which commit() renames over the
// destination; a file that is never committed is removed, so a failed run
// leaves the destination exactly as it was.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libzentanimtool/core/printf_format.h"

namespace Zent::Tools {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false (and the system's reason) when it
  // cannot be created.
  bool open(const std::string& path, std::string* reason = nullptr);
  // open(), or the reason ("Cannot write <path>: <why>"), "Error: file
  // error.\n" and "libzentanimtool_filewriter(80)".
  void openOrRaise(const std::string& path);

  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // Any failed write prints the reason and "Error: file error.\n" and raises
  // "libzentanimtool_filewriter(80)".
  void write(const void* data, size_t size);
  void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
  void write(const std::string& text) { write(text.data(), text.size()); }
  void printf(const char* format, ...) ZENT_PRINTF_FORMAT(2, 3);

  // Flushes, closes and renames the file into place (same error on failure).
  void commit();
  // Closes and removes the temporary file; the destination is untouched.
  void discard();

 private:
  std::string path_;
  std::string temporaryPath_;
  FILE* file_ = nullptr;
};

}  // namespace Zent::Tools
