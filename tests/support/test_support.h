#pragma once
// Helpers shared by the test programs: temporary folders, running the built
// programs, capturing the message routines, reading files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZentTest {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program with the given arguments (no shell), capturing both streams.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args);
RunResult runCompiler(const std::vector<std::string>& args);
RunResult runDecompiler(const std::vector<std::string>& args);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

std::string fixture(const std::string& name);  // tests/fixtures/<name>
// A path with the system's own separators, as std::filesystem joins and
// normalizes paths (on Windows every "/" becomes "\"; elsewhere unchanged).
std::string nativePath(const std::string& path);
// The regular files of tests/fixtures/<folder>, sorted. A missing or empty
// folder fails the calling test: a loop over nothing checks nothing.
std::vector<std::string> fixtureFiles(const std::string& folder);

std::string sharedDir();  // ../shared beside the project
// Writes the real take of the shared corpus (cmu_01_01_full_matrix.dae, kept
// packed with xz) to target; false when it cannot be unpacked. A Windows
// build, which cannot run this machine's xz, reads the copy the build
// unpacked (ZENT_REAL_TAKE_PATH).
bool unpackRealTake(const std::string& target);
bool sharedAvailable();
bool runningUnderCi();  // CI=true in the environment

// Skips the calling test when ../shared is absent; under CI, where it must be
// present, its absence fails the test instead.
#define ZENT_REQUIRE_SHARED()                                                   \
  do {                                                                          \
    if (!::ZentTest::sharedAvailable()) {                                       \
      if (::ZentTest::runningUnderCi()) FAIL() << "../shared is missing under CI"; \
      GTEST_SKIP() << "no ../shared beside the project";                        \
    }                                                                           \
  } while (0)

// A parameterised case's name made of its text (a file name, say): letters
// and digits stay, everything else becomes '_'. Names that come from the
// case stay the same from build to build, unlike printed parameter bytes.
std::string caseName(const std::string& text);

// Captures everything the message routines print while alive.
class CapturedMessages {
 public:
  CapturedMessages();
  ~CapturedMessages();
  std::string out() const;
  std::string err() const;
};

}  // namespace ZentTest
