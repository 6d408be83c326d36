/*
 * Formats the caller's printf-style detail, reports it as one error line and then raises the given
 * identifier, so the explanation precedes the failure.
 */
#include "libzentanimtool/reader/invalid_animation.h"

#include <cstdarg>
#include <string>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {

void rejectAnimation(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string detail = formatText(format, args);
  va_end(args);
  errorMessage("Invalid zent animation binary: %s\n", detail.c_str());
  raiseError(identifier);
}

}  // namespace Zent::Tools
