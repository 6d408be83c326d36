#include "libzentanimtool/core/output_file.h"

#include <cerrno>
#include <cstdarg>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {
namespace {
// The reason (the path and the system's words) first, then the fixed line.
[[noreturn]] void fileError(const std::string& path, const std::string& reason) {
  reasonMessage("Cannot write %s: %s\n", path.c_str(), reason.c_str());
  errorMessage("Error: file error.\n");
  raiseError("libzentanimtool_filewriter(80)");
}

std::string lastSystemError(const char* fallback) { return errno != 0 ? systemErrorText(errno) : fallback; }
}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* reason) {
  discard();
  // The temporary file sits beside the destination so that the final rename
  // stays within one file system.
  std::string temporaryPath;
  std::string why;
  file_ = createTemporaryFile(path, temporaryPath, why);
  if (!file_) {
    if (reason) *reason = why;
    return false;
  }
  path_ = path;
  temporaryPath_ = temporaryPath;
  return true;
}

void OutputFile::openOrRaise(const std::string& path) {
  std::string reason;
  if (!open(path, &reason)) fileError(path, reason);
}

void OutputFile::write(const void* data, size_t size) {
  if (!file_) fileError(path_, "the file is not open");
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) fileError(path_, lastSystemError("the write failed"));
}

void OutputFile::printf(const char* format, ...) {
  if (!file_) fileError(path_, "the file is not open");
  va_list args;
  va_start(args, format);
  errno = 0;
  int written = std::vfprintf(file_, format, args);
  va_end(args);
  if (written < 0) fileError(path_, lastSystemError("the write failed"));
}

void OutputFile::commit() {
  if (!file_) fileError(path_, "the file is not open");
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  std::string reason = ok ? std::string() : lastSystemError("the data could not be written out");
  if (!ok || !replaceFile(temporaryPath_, path_, reason)) {
    removeFile(temporaryPath_);
    temporaryPath_.clear();
    fileError(path_, reason);
  }
  temporaryPath_.clear();
}

void OutputFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    removeFile(temporaryPath_);
    temporaryPath_.clear();
  }
}

}  // namespace Zent::Tools
