#include "libzentanimtool/core/standard_streams.h"

#include <cerrno>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Zent::Tools {

#ifndef _WIN32

void reserveStandardStreams() {
  static std::mutex reserving;
  const std::lock_guard<std::mutex> lock(reserving);
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one closed here (the lower ones are
    // open); another thread may have taken it meanwhile, then it is in use.
    const int opened = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
}

std::FILE* keepAboveStandardStreams(std::FILE* file, const char* mode) {
  if (!file || fileno(file) > 2) return file;
  const int moved = fcntl(fileno(file), F_DUPFD, 3);
  std::fclose(file);
  if (moved < 0) return nullptr;
  std::FILE* stream = fdopen(moved, mode);
  if (!stream) close(moved);
  return stream;
}

#else

// Not done elsewhere yet: outputs are opened as they are.
void reserveStandardStreams() {}
std::FILE* keepAboveStandardStreams(std::FILE* file, const char*) { return file; }

#endif

}  // namespace Zent::Tools
