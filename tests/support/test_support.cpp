#include "support/test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "libzentanimtool/core/messages.h"

namespace ZentTest {
namespace {

#if !defined(_WIN32)
std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}
#endif

std::string capturedOut;
std::string capturedErr;

void appendFormatted(std::string& target, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  target += text;
}
void outHook(const char* format, va_list args) { appendFormatted(capturedOut, format, args); }
void errHook(const char* format, va_list args) { appendFormatted(capturedErr, format, args); }

}  // namespace

// Windows: support/run_program_windows.cpp.
#if !defined(_WIN32)
RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
  int outPipe[2], errPipe[2];
  RunResult result;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  std::thread errReader([&] { result.err = readAll(errPipe[0]); });
  result.out = readAll(outPipe[0]);
  errReader.join();
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
#endif

RunResult runCompiler(const std::vector<std::string>& args) { return runProgram(ZENT_COMPILER_PATH, args); }
RunResult runDecompiler(const std::vector<std::string>& args) { return runProgram(ZENT_DECOMPILER_PATH, args); }

TempDir::TempDir() {
  std::random_device device;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("zent-test-" + std::to_string(device()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string fixture(const std::string& name) { return std::string(ZENT_FIXTURE_DIR) + "/" + name; }
std::string nativePath(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }
std::vector<std::string> fixtureFiles(const std::string& folder) {
  std::vector<std::string> files;
  const std::filesystem::path path = fixture(folder);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) ADD_FAILURE() << "no fixture files in " << path.string();
  return files;
}

std::string sharedDir() { return ZENT_SHARED_DIR; }

bool unpackRealTake(const std::string& target) {
#if defined(ZENT_REAL_TAKE_PATH)
  std::error_code error;
  std::filesystem::copy_file(ZENT_REAL_TAKE_PATH, target, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
#else
  const RunResult unpacked = runProgram("/usr/bin/xz", {"-dc", sharedDir() + "/corpus/cmu_01_01_full_matrix.dae.xz"});
  if (unpacked.exitCode != 0) return false;
  writeText(target, unpacked.out);
  return true;
#endif
}
bool sharedAvailable() { return std::filesystem::exists(std::string(ZENT_SHARED_DIR) + "/corpus"); }
bool runningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

CapturedMessages::CapturedMessages() {
  capturedOut.clear();
  capturedErr.clear();
  Zent::Tools::setOutputMessageHook(outHook);
  Zent::Tools::setErrorMessageHook(errHook);
}

CapturedMessages::~CapturedMessages() {
  Zent::Tools::setOutputMessageHook(nullptr);
  Zent::Tools::setErrorMessageHook(nullptr);
}

std::string CapturedMessages::out() const { return capturedOut; }
std::string CapturedMessages::err() const { return capturedErr; }

std::string caseName(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) c = '_';
  }
  return name;
}

}  // namespace ZentTest
