#include "libzentanimtool/core/program_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "libzentanimtool/core/utf16_text.h"
#include "libzentanimtool/core/windows_command_line.h"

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

char** startProgram(int& argc, char**) {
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

  const wchar_t* line = GetCommandLineW();
  const std::vector<std::u16string> words =
      splitWindowsCommandLine(std::u16string_view(reinterpret_cast<const char16_t*>(line), std::wcslen(line)));
  // Kept for the whole run, as the C library keeps its own argv.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  arguments.clear();
  for (const std::u16string& word : words) arguments.push_back(utf8FromUtf16(word));
  pointers.clear();
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(words.size());
  return pointers.data();
}

}  // namespace Zent::Tools
