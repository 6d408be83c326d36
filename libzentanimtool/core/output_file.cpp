#include "libzentanimtool/core/output_file.h"

#include <cerrno>
#include <cstdarg>
#include <memory>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/path_text.h"
#include "libzentanimtool/core/standard_streams.h"

namespace Zent::Tools {
namespace {
// The reason (the path and the system's words) first, then the fixed line.
[[noreturn]] void fileError(const std::string& path, const std::string& reason) {
  reasonMessage("Cannot write %s: %s\n", path.c_str(), reason.c_str());
  errorMessage("Error: file error.\n");
  raiseError("libzentanimtool_filewriter(80)");
}

std::string lastSystemError(const char* fallback) { return errno != 0 ? systemErrorText(errno) : fallback; }

bool writesThrough(const Destination& destination) { return destination.kind == Destination::Kind::Stream; }
}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* reason) {
  discard();
  std::string why;
  const std::optional<Destination> destination = inspectDestination(path, why);
  if (!destination) {
    if (reason) *reason = why;
    return false;
  }
  if (!writesThrough(*destination)) {
    // The temporary file sits beside the file it replaces so that the final
    // rename stays within one file system.
    std::string temporaryPath;
    file_ = createTemporaryFile(destination->target, temporaryPath, why);
    if (!file_) {
      if (reason) *reason = why;
      return false;
    }
    temporaryPath_ = temporaryPath;
    if (destination->kind == Destination::Kind::Regular) applyPermissions(file_, destination->permissions);
  }
  path_ = path;
  destination_ = *destination;
  open_ = true;
  return true;
}

void OutputFile::openOrRaise(const std::string& path) {
  std::string reason;
  if (!open(path, &reason)) fileError(path, reason);
}

void OutputFile::write(const void* data, size_t size) {
  if (!open_) fileError(path_, "the file is not open");
  if (writesThrough(destination_)) {
    streamData_.append(static_cast<const char*>(data), size);
    return;
  }
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) fileError(path_, lastSystemError("the write failed"));
}

void OutputFile::printf(const char* format, ...) {
  if (!open_) fileError(path_, "the file is not open");
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  write(text);
}

void OutputFile::finish() {
  if (!open_) fileError(path_, "the file is not open");
  if (writesThrough(destination_)) return;
  if (!file_) return;  // finished already
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  std::string reason = ok ? std::string() : lastSystemError("the data could not be written out");
  // A folder in the way would make the rename fail: found before any file
  // of the run is put in place.
  if (ok && isFolder(destination_.target)) {
    ok = false;
    reason = systemErrorText(EISDIR);
  }
  if (!ok) {
    discard();
    fileError(path_, reason);
  }
}

void OutputFile::publish() {
  if (writesThrough(destination_)) {
    reserveStandardStreams();
    errno = 0;
    FileHandle stream(keepAboveStandardStreams(openFile(destination_.target, "wb"), "wb"));
    if (!stream) fileError(path_, lastSystemError("the file cannot be opened"));
    bool ok = streamData_.empty() || std::fwrite(streamData_.data(), 1, streamData_.size(), stream.get()) ==
                                         streamData_.size();
    ok = std::fflush(stream.get()) == 0 && ok;
    ok = std::fclose(stream.release()) == 0 && ok;
    open_ = false;
    streamData_.clear();
    if (!ok) fileError(path_, lastSystemError("the write failed"));
    return;
  }
  std::string reason;
  if (!replaceFile(temporaryPath_, destination_.target, reason)) {
    discard();
    fileError(path_, reason);
  }
  temporaryPath_.clear();
  open_ = false;
}

void OutputFile::commit() {
  finish();
  publish();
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
  streamData_.clear();
  open_ = false;
}

void commitTogether(std::initializer_list<OutputFile*> files) {
  for (OutputFile* file : files)
    if (file->isOpen()) file->finish();
  for (OutputFile* file : files)
    if (file->isOpen()) file->publish();
}

}  // namespace Zent::Tools
