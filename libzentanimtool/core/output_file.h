#pragma once
// An output file that appears only when it is complete. The data goes to a
// temporary file beside the destination, which commit() renames over the
// destination; a file that is never committed is removed, so a failed run
// leaves the destination exactly as it was.
//
// What the destination is decides how it is replaced: a regular file is
// replaced by the new one, which keeps the old file's permission bits (a
// read-only file stays read-only); a symbolic link stays a link and the file
// it leads to is replaced; a device or a named pipe is never replaced: the
// data, held in memory until commit(), is written through to it.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "libzentanimtool/core/file_system.h"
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

  bool isOpen() const { return open_; }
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

  // Commits the open files of the list all or none: each is written out and
  // checked before the first one is put in place.
  friend void commitTogether(std::initializer_list<OutputFile*> files);

 private:
  // Writes everything out and checks that the file can be put in place.
  void finish();
  // Puts the finished file in place.
  void publish();

  std::string path_;
  Destination destination_;
  std::string temporaryPath_;
  FILE* file_ = nullptr;
  std::string streamData_;  // what a device or named pipe receives at commit
  bool open_ = false;
};

void commitTogether(std::initializer_list<OutputFile*> files);

}  // namespace Zent::Tools
