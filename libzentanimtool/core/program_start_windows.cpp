#include "libzentanimtool/core/program_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libzentanimtool/core/windows_text.h"

namespace Zent::Tools {
namespace {

UINT originalConsoleOutputCodePage = 0;

void restoreConsoleOutputCodePage() {
  if (originalConsoleOutputCodePage != 0) SetConsoleOutputCP(originalConsoleOutputCodePage);
}

bool isConsole(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

}  // namespace

char** startProgram(int& argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (isConsole(stdout) || isConsole(stderr)) {
    originalConsoleOutputCodePage = GetConsoleOutputCP();
    if (originalConsoleOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restoreConsoleOutputCodePage);
    } else {
      originalConsoleOutputCodePage = 0;
    }
  }

  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return argv;
  // Kept for the whole run, as the C library keeps its own argv.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = count;
  return pointers.data();
}

}  // namespace Zent::Tools
