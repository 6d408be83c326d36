#include "libzentanimtool/core/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/printf_text.h"

namespace Zent::Tools {
namespace {
MessageHook errorHook = nullptr;
MessageHook outputHook = nullptr;
// The capture of the compile running on this thread, if any.
thread_local MessageCapture* capture = nullptr;

// The first error of a write to standard output (0 while there was none).
std::atomic<int> standardOutputError{0};

void emit(MessageHook hook, FILE* stream, const char* format, va_list args) {
  if (hook) {
    hook(format, args);
    return;
  }
  const std::string text = formatText(format, args);
  errno = 0;
  const bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if ((std::fflush(stream) != 0 || !ok) && stream == stdout) noteStandardOutputError(errno);
}
}  // namespace

std::string formatText(const char* format, va_list args) {
  std::string text;
  appendPrintf(text, format, args);
  return text;
}

void appendFormat(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text += formatText(format, args);
  va_end(args);
}

void errorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (capture)
    capture->errors += formatText(format, args);
  else
    emit(errorHook, stderr, format, args);
  va_end(args);
}

void outputMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (capture)
    capture->output += formatText(format, args);
  else
    emit(outputHook, stdout, format, args);
  va_end(args);
}

void reasonMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (capture) {
    capture->reason = formatText(format, args);
    while (!capture->reason.empty() && capture->reason.back() == '\n') capture->reason.pop_back();
  } else {
    emit(errorHook, stderr, format, args);
  }
  va_end(args);
}

void warningMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (capture)
    capture->warnings += formatText(format, args);
  else
    emit(errorHook, stderr, format, args);
  va_end(args);
}

void noteStandardOutputError(int error) {
  int none = 0;
  standardOutputError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

bool finishStandardOutput(std::string& reason) {
  errno = 0;
  if (std::fflush(stdout) != 0) noteStandardOutputError(errno);
  if (std::ferror(stdout)) noteStandardOutputError(EIO);
  if (standardOutputError == 0) return true;
  reason = systemErrorText(standardOutputError);
  return false;
}

void setErrorMessageHook(MessageHook hook) { errorHook = hook; }
void setOutputMessageHook(MessageHook hook) { outputHook = hook; }

MessageCapture::MessageCapture() : previous_(capture) { capture = this; }
MessageCapture::~MessageCapture() { capture = previous_; }

}  // namespace Zent::Tools
