#include "zentanim/console.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>

#include "libzentanimtool/core/messages.h"

namespace Zent::Cli {

void printOut(const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) != 0 || !written) Tools::noteStandardOutputError(errno);
}

void printError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void printLines(const std::string& text) {
  if (text.empty()) return;
  printError(text.back() == '\n' ? text : text + "\n");
}

void printFailure(const std::string& reason, const std::string& explanation, const std::string& identifier) {
  if (!reason.empty()) printLines(reason);
  printLines(explanation);
  printError("Failed: " + identifier + "\n");
}

#if defined(_WIN32)
bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
unsigned terminalColumns() { return 80; }
#else
bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

unsigned terminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}
#endif

}  // namespace Zent::Cli
