#pragma once
// The console routines of both programs: errorMessage formats to standard
// error, outputMessage to standard output; both flush. reasonMessage prints
// why a step failed (the system's or the document reader's words) on standard
// error, just before the fixed explanatory line of that failure.
// warningMessage prints a warning about an input that is read as written but
// probably not as meant, one line on standard error ("Warning: " and the
// text); it never changes what is written to standard output or to a file.
//
// A MessageCapture collects everything the current thread prints instead, for
// as long as it lives (the library's compile functions return the text that
// way); otherwise a replacement hook may take over (tests capture output this
// way), else the text goes to the console.
#include <cstdarg>
#include <string>

#include "libzentanimtool/core/printf_format.h"

namespace Zent::Tools {

using MessageHook = void (*)(const char* format, va_list args);

void errorMessage(const char* format, ...) ZENT_PRINTF_FORMAT(1, 2);
void outputMessage(const char* format, ...) ZENT_PRINTF_FORMAT(1, 2);
void reasonMessage(const char* format, ...) ZENT_PRINTF_FORMAT(1, 2);
void warningMessage(const char* format, ...) ZENT_PRINTF_FORMAT(1, 2);

// Standard output that cannot take what is written (a full disk, a closed
// pipe) must not pass for success: every write to it is checked, and the
// program asks at the end whether all of it arrived. noteStandardOutputError
// records the errno of a failed write the program made itself.
void noteStandardOutputError(int error);
// Flushes standard output; false (and the system's words) when a write to it
// failed at any time.
bool finishStandardOutput(std::string& reason);

void setErrorMessageHook(MessageHook hook);
void setOutputMessageHook(MessageHook hook);

// printf-style formatting into a string; nothing is ever cut.
std::string formatText(const char* format, va_list args);
void appendFormat(std::string& text, const char* format, ...) ZENT_PRINTF_FORMAT(2, 3);

class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::string output;  // what would have gone to standard output
  std::string errors;  // explanatory lines for standard error, reasons excluded
  std::string reason;  // the last reason, without its line feed
  std::string warnings;  // warning lines for standard error

 private:
  MessageCapture* previous_;
};

}  // namespace Zent::Tools
