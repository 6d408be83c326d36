// Output files of the compiler: every one appears complete or not at all, a
// failed compile leaves the destination exactly as it was, and the same
// command gives byte-identical files on every run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "support/test_support.h"

namespace fs = std::filesystem;
using ZentTest::runCompiler;
using ZentTest::RunResult;
using ZentTest::TempDir;

namespace {

std::string example(const std::string& name) { return std::string(ZENT_EXAMPLES_DIR) + "/" + name; }

// Every file under a folder with its bytes, by path relative to the folder.
std::map<std::string, std::vector<uint8_t>> folderContents(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ZentTest::readBytes(entry.path().string());
  }
  return files;
}

std::set<std::string> fileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The example skeleton with every option that adds to the file.
std::vector<std::string> skeletonArgs(const std::string& platform, const std::string& output) {
  return {platform, "-skel", example("humanoid.dae"), output, "-userchannels", example("humanoid_userchannels.txt"),
          "-jointnames", "-locojoint", "Hips"};
}

void compileSkeletonOrFail(const std::string& platform, const std::string& output) {
  RunResult result = runCompiler(skeletonArgs(platform, output));
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

// Runs the compiler with a chosen fill byte for fresh heap memory, so that an
// uninitialised byte reaching a file shows up as a difference between runs.
RunResult runWithHeapFill(const std::vector<std::string>& args, int fill) {
#if defined(_WIN32)
  // Neither glibc's MALLOC_PERTURB_ nor AddressSanitizer is there to ask.
  (void)fill;
  return runCompiler(args);
#else
  const std::string fillText = std::to_string(fill);
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string previousAsan = asanOptions ? asanOptions : "";
  setenv("MALLOC_PERTURB_", fillText.c_str(), 1);
  setenv("ASAN_OPTIONS", (previousAsan + (previousAsan.empty() ? "" : ":") + "malloc_fill_byte=" + fillText).c_str(),
         1);
  RunResult result = runCompiler(args);
  unsetenv("MALLOC_PERTURB_");
  if (asanOptions) {
    setenv("ASAN_OPTIONS", previousAsan.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  return result;
#endif
}

// Every platform, every mode and compression, with the report and the hash
// log, into one folder; file names carry the platform and the compression.
void compileEverything(const fs::path& folder, int fill) {
  for (const std::string platform : {"pc", "bex", "kyte", "vemba"}) {
    const std::string skeleton = (folder / (platform + ".skel")).string();
    RunResult result = runWithHeapFill(
        concat(skeletonArgs("-" + platform, skeleton), {"-hashlog", (folder / (platform + ".skel.log")).string()}),
        fill);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const auto& [name, compression] : std::map<std::string, std::vector<std::string>>{
             {"default", {}}, {"bitpacked", {"-bitpacked", "-tolerance", "0.002"}}, {"raw", {"-raw"}}}) {
      const std::string stem = (folder / (platform + "_" + name)).string();
      std::vector<std::string> args = {"-" + platform,
                                       "-anim", example("walk.dae"), skeleton, stem + ".anim",
                                       "-selfadditiveanim", example("walk.dae"), skeleton, stem + "_self.anim",
                                       "-additiveanim", example("walk.dae"), example("walk.dae"), skeleton,
                                       stem + "_additive.anim",
                                       "-locojoint", "Hips", "-stats", "-hashlog", stem + ".log"};
      if (platform == "bex") args = concat(args, {"-buffersize", "1024"});
      result = runWithHeapFill(concat(args, compression), fill);
      ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }
  }
}

TEST(CompilerOutputs, RepeatedRunsGiveIdenticalFiles) {
  TempDir first, second;
  ASSERT_NO_FATAL_FAILURE(compileEverything(first.path(), 0x55));
  // A clock's second would differ between the two runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_NO_FATAL_FAILURE(compileEverything(second.path(), 0xAA));

  const auto a = folderContents(first.path());
  const auto b = folderContents(second.path());
  // 4 platforms: skeleton and its log, 3 compressions x (3 animations, 3 reports, log).
  EXPECT_EQ(a.size(), 4u * (2 + 3 * 7));
  ASSERT_EQ(fileNames(first.path()), fileNames(second.path()));
  for (const auto& [name, bytes] : a) {
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name << " differs between runs";
  }
}

// A folder holding earlier outputs; after a failed run it must hold exactly
// the same files with the same bytes.
class FailedCompile : public testing::Test {
 protected:
  void SetUp() override {
    skeleton = dir.file("body.skel");
    ASSERT_NO_FATAL_FAILURE(compileSkeletonOrFail("-pc", skeleton));
    for (const char* name : {"out.skel", "out.anim", "out.anim.txt", "hashes.txt"})
      ZentTest::writeText(dir.file(name), std::string("previous ") + name + "\n");
    before = folderContents(dir.path());
  }

  void expectFailureLeavesFolderAsItWas(const std::vector<std::string>& args) {
    RunResult result = runCompiler(args);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("Failed: "), std::string::npos) << result.out;
    EXPECT_EQ(fileNames(dir.path()), [&] {
      std::set<std::string> names;
      for (const auto& entry : before) names.insert(entry.first);
      return names;
    }()) << "stray or missing files";
    EXPECT_TRUE(folderContents(dir.path()) == before) << "an existing file changed";
  }

  TempDir dir;
  std::string skeleton;
  std::map<std::string, std::vector<uint8_t>> before;
};

TEST_F(FailedCompile, SkeletonFromAMissingDocument) {
  expectFailureLeavesFolderAsItWas(
      {"-pc", "-skel", dir.file("missing.dae"), dir.file("out.skel"), "-hashlog", dir.file("hashes.txt")});
}

TEST_F(FailedCompile, SkeletonWithABadUserChannelFile) {
  const std::string channels = dir.file("channels.txt");
  ZentTest::writeText(channels, "FaceMorph.Smile.X\n");
  before = folderContents(dir.path());
  expectFailureLeavesFolderAsItWas({"-bex", "-skel", example("humanoid.dae"), dir.file("out.skel"), "-userchannels",
                                    channels, "-jointnames", "-hashlog", dir.file("hashes.txt")});
}

TEST_F(FailedCompile, AnimationWithAMissingSkeleton) {
  expectFailureLeavesFolderAsItWas({"-pc", "-anim", example("walk.dae"), dir.file("missing.skel"),
                                    dir.file("out.anim"), "-stats", "-hashlog", dir.file("hashes.txt")});
}

TEST_F(FailedCompile, AnimationAgainstAFileThatIsNotASkeleton) {
  expectFailureLeavesFolderAsItWas({"-pc", "-anim", example("walk.dae"), dir.file("out.anim.txt"),
                                    dir.file("out.anim"), "-stats", "-hashlog", dir.file("hashes.txt")});
}

TEST_F(FailedCompile, AnimationRejectedByTheCompressor) {
  expectFailureLeavesFolderAsItWas({"-pc", "-bitpacked", "-tolerance", "nan", "-anim", example("walk.dae"), skeleton,
                                    dir.file("out.anim"), "-stats", "-hashlog", dir.file("hashes.txt")});
}

TEST_F(FailedCompile, AdditiveAnimationWithAMissingBase) {
  expectFailureLeavesFolderAsItWas({"-pc", "-additiveanim", dir.file("missing.dae"), example("walk.dae"), skeleton,
                                    dir.file("out.anim"), "-stats"});
}

TEST_F(FailedCompile, OutputInAMissingFolder) {
  expectFailureLeavesFolderAsItWas(
      {"-pc", "-anim", example("walk.dae"), skeleton, dir.file("missing/out.anim"), "-stats"});
}

TEST(CompilerOutputs, LaterModeFailingKeepsTheEarlierModesCompleteFiles) {
  TempDir dir;
  const std::string skeleton = dir.file("body.skel");
  ASSERT_NO_FATAL_FAILURE(compileSkeletonOrFail("-pc", skeleton));
  RunResult reference = runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, dir.file("reference.anim")});
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
  ZentTest::writeText(dir.file("out.skel"), "previous skeleton\n");

  // -anim runs before -skel, whose document is missing.
  RunResult result = runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, dir.file("out.anim"), "-skel",
                                  dir.file("missing.dae"), dir.file("out.skel")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ZentTest::readBytes(dir.file("out.anim")), ZentTest::readBytes(dir.file("reference.anim")));
  EXPECT_EQ(ZentTest::readText(dir.file("out.skel")), "previous skeleton\n");
  EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"body.skel", "reference.anim", "out.anim", "out.skel"}));
}

// The binary and its report are put in place together or not at all.
TEST(CompilerOutputs, UnwritableReportLeavesNeitherTheBinaryNorTheReport) {
  TempDir dir;
  const std::string skeleton = dir.file("body.skel");
  ASSERT_NO_FATAL_FAILURE(compileSkeletonOrFail("-pc", skeleton));
  RunResult reference = runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, dir.file("reference.anim")});
  ASSERT_EQ(reference.exitCode, 0) << reference.out << reference.err;
  // The report's name is taken by a folder.
  fs::create_directory(dir.file("out.anim.txt"));

  RunResult result =
      runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, dir.file("out.anim"), "-stats"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Failed: "), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(dir.file("out.anim")));
  EXPECT_TRUE(fs::is_directory(dir.file("out.anim.txt")));
  EXPECT_TRUE(fs::is_empty(dir.file("out.anim.txt")));
  EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"body.skel", "reference.anim", "out.anim.txt"}));
}

TEST(CompilerOutputs, SuccessReplacesEveryOutputWhole) {
  TempDir dir;
  const std::string skeleton = dir.file("body.skel");
  const std::string animation = dir.file("walk.anim");
  const std::string log = dir.file("hashes.txt");
  // Longer than the real files, so that a file written in place would keep a tail.
  const std::string previous(100000, 'x');
  for (const std::string& path : {skeleton, animation, animation + ".txt", log}) ZentTest::writeText(path, previous);

  ASSERT_NO_FATAL_FAILURE(compileSkeletonOrFail("-pc", skeleton));
  RunResult result =
      runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, animation, "-stats", "-hashlog", log});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

  TempDir fresh;
  ASSERT_NO_FATAL_FAILURE(compileSkeletonOrFail("-pc", fresh.file("body.skel")));
  result = runCompiler({"-pc", "-anim", example("walk.dae"), fresh.file("body.skel"), fresh.file("walk.anim"),
                        "-stats", "-hashlog", fresh.file("hashes.txt")});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(folderContents(dir.path()) == folderContents(fresh.path()));

#if !defined(_WIN32)
  // New files get the usual permissions of the process's file creation mask.
  const mode_t mask = umask(0);
  umask(mask);
  for (const std::string& path : {skeleton, animation, animation + ".txt", log}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << path;
  }
#endif
}

}  // namespace
