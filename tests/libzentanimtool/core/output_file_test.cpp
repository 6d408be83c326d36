// Output files appear only once complete.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "libzentanimtool/core/output_file.h"
#include "support/test_support.h"

using Zent::Tools::commitTogether;
using Zent::Tools::OutputFile;

namespace {

size_t filesIn(const ZentTest::TempDir& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
  return count;
}

TEST(OutputFile, CommitReplacesTheDestination) {
  ZentTest::TempDir dir;
  const std::string path = dir.file("out.bin");
  ZentTest::writeText(path, "old contents");
  OutputFile file;
  ASSERT_TRUE(file.open(path));
  file.write(std::vector<uint8_t>{1, 2, 3});
  file.printf("%d", 45);
  EXPECT_EQ(ZentTest::readText(path), "old contents");  // untouched until commit
  file.commit();
  EXPECT_EQ(ZentTest::readText(path), std::string("\x01\x02\x03" "45"));
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST(OutputFile, AnUncommittedFileLeavesNothingBehind) {
  ZentTest::TempDir dir;
  const std::string path = dir.file("out.bin");
  ZentTest::writeText(path, "old contents");
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path));
    file.write(std::string("partial"));
  }
  EXPECT_EQ(ZentTest::readText(path), "old contents");
  EXPECT_EQ(filesIn(dir), 1u);

  const std::string fresh = dir.file("fresh.bin");
  OutputFile discarded;
  ASSERT_TRUE(discarded.open(fresh));
  discarded.discard();
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST(OutputFile, AFileThatCannotBeCreatedIsReported) {
  ZentTest::TempDir dir;
  const std::string path = dir.file("missing-folder/out.bin");
  OutputFile file;
  EXPECT_FALSE(file.open(path));
  ZentTest::CapturedMessages messages;
  try {
    file.openOrRaise(path);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_filewriter(80)");
  }
  // The destination and the system's reason come before the fixed line.
  EXPECT_EQ(messages.err(),
            "Cannot write " + path + ": " + std::generic_category().message(ENOENT) + "\nError: file error.\n");
}

TEST(OutputFile, FilesCommittedTogetherAreAllOrNoneInPlace) {
  ZentTest::TempDir dir;
  const std::string first = dir.file("walk.anim");
  const std::string second = dir.file("walk.anim.txt");
  ZentTest::writeText(first, "old binary");
  std::filesystem::create_directory(second);  // in the way of the second file
  {
    OutputFile binary, report;
    ASSERT_TRUE(binary.open(first));
    ASSERT_TRUE(report.open(second));
    binary.write(std::string("new binary"));
    report.write(std::string("new report"));
    ZentTest::CapturedMessages messages;
    EXPECT_THROW(commitTogether({&binary, &report}), std::runtime_error);
    EXPECT_EQ(messages.err(), "Cannot write " + second + ": " + std::generic_category().message(EISDIR) +
                                  "\nError: file error.\n");
  }
  EXPECT_EQ(ZentTest::readText(first), "old binary");
  EXPECT_EQ(filesIn(dir), 2u);

  std::filesystem::remove(second);
  OutputFile binary, report;
  ASSERT_TRUE(binary.open(first));
  ASSERT_TRUE(report.open(second));
  binary.write(std::string("new binary"));
  report.write(std::string("new report"));
  commitTogether({&binary, &report});
  EXPECT_EQ(ZentTest::readText(first), "new binary");
  EXPECT_EQ(ZentTest::readText(second), "new report");
  EXPECT_EQ(filesIn(dir), 2u);
}

TEST(OutputFile, ANameWithNoRoomForTheSuffixGetsAShortTemporaryName) {
  ZentTest::TempDir dir;
  for (size_t length : {243u, 244u, 255u}) {
    SCOPED_TRACE(length);
    // 243 + ".tmp" + 8 characters is exactly 255 bytes, the usual limit.
    const std::string path = dir.file(std::string(length, 'a'));
    OutputFile file;
    ASSERT_TRUE(file.open(path));
    std::string temporary;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) temporary = entry.path().filename().string();
    EXPECT_EQ(temporary.size(), length <= 243 ? 255u : std::string(".zentanim.tmp").size() + 8) << temporary;
    file.write(std::string("data"));
    file.commit();
    EXPECT_EQ(ZentTest::readText(path), "data");
    EXPECT_EQ(filesIn(dir), 1u);
    std::filesystem::remove(path);
  }
}

#if !defined(_WIN32)
// (Windows keeps the numbers of standard streams it started without: the C
// runtime marks them as not a console, never as free.)
// In a process started with a standard descriptor closed (here a child of
// the test), an output file never takes that number: console text written to
// it cannot end up in the file, without any help from the program.
TEST(OutputFile, NeverTakesTheNumberOfAClosedStandardStream) {
  for (int descriptor : {0, 1, 2}) {
    SCOPED_TRACE(descriptor);
    ZentTest::TempDir dir;
    const std::string path = dir.file("out.bin");
    const std::string device = dir.file("through.bin");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(descriptor);
      OutputFile file;
      if (!file.open(path)) _exit(2);
      OutputFile second;  // another output, opened while the first is open
      if (!second.open(device)) _exit(3);
      // What a program prints on the stream it believes it has.
      [[maybe_unused]] const ssize_t ignored = write(descriptor, "console", 7);
      file.write(std::string("data"));
      second.write(std::string("more"));
      commitTogether({&file, &second});
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ZentTest::readText(path), "data");
    EXPECT_EQ(ZentTest::readText(device), "more");
  }
}

#endif

}  // namespace
