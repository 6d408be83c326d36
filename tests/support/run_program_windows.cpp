// runProgram on Windows: CreateProcessW with a command line quoted the way
// the C runtime and CommandLineToArgvW split it again, standard output and
// standard error through pipes read on two threads.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "libzentanimtool/core/windows_text.h"
#include "support/test_support.h"

namespace ZentTest {
namespace {

// One argument as the command-line parser reads it back: quoted when it has
// blanks or quotes (or is empty); backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    result.append(backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  result += L'"';
  return result;
}

std::string readAll(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
  return text;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
  RunResult result;
  std::wstring commandLine = quoted(Zent::Tools::wideFromUtf8(program));
  for (const std::string& argument : args) commandLine += L" " + quoted(Zent::Tools::wideFromUtf8(argument));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) return result;
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::wstring application = Zent::Tools::wideFromUtf8(program);
  const bool started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process) != 0;
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (started) {
    std::thread errReader([&] { result.err = readAll(errRead); });
    result.out = readAll(outRead);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result.exitCode = static_cast<int>(exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.exitCode = 127;
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

}  // namespace ZentTest
