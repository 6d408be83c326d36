// The decompiler given hostile or unlucky paths: a standard output that takes
// nothing, inputs that are folders, devices or named pipes, and a skeleton or
// animation pipe that never ends after a wrong magic.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <thread>

#include "support/program_process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ZentTest::runCompiler;
using ZentTest::runDecompiler;
using ZentTest::RunResult;

namespace {

std::string example(const std::string& name) { return std::string(ZENT_EXAMPLES_DIR) + "/" + name; }

class DecompilerInputs : public testing::Test {
 protected:
  void SetUp() override {
    RunResult result = runCompiler({"-pc", "-skel", example("humanoid.dae"), skeleton});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    result = runCompiler({"-pc", "-anim", example("walk.dae"), skeleton, animation});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  ZentTest::TempDir dir;
  const std::string skeleton = dir.file("body.skel");
  const std::string animation = dir.file("walk.anim");
};

TEST_F(DecompilerInputs, AStandardOutputThatTakesNothingFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const std::vector<std::vector<std::string>> runs = {
      {"-skel", skeleton}, {"-skel", skeleton, "-anim", animation, "-euler"}, {}};
  for (const auto& args : runs) {
    ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_DECOMPILER_PATH, args, "/dev/full");
    const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(10));
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.err, "Cannot write standard output: " + std::generic_category().message(ENOSPC) +
                           "\nFailed: zentanimdecompiler(31)\n");
  }
}

TEST_F(DecompilerInputs, AFolderOrADeviceAsAnInputIsRefused) {
  fs::create_directory(dir.file("folder"));
  std::string device = "/dev/null";  // only read
  if (geteuid() == 0) {
    device = dir.file("null");
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  for (const std::string& input : {dir.file("folder"), device}) {
    SCOPED_TRACE(input);
    const std::string reason =
        input + ": " + (input == device ? "it is a device, not a file" : "it is a folder, not a file") + "\n";
    RunResult result = runDecompiler({"-skel", input});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Failed: zentanimdecompiler(57)\n");
    EXPECT_EQ(result.err, reason + "Failed to open skeleton file: " + input + "\n");

    result = runDecompiler({"-skel", input, "-anim", animation});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.rfind("Failed: skeleton must be decompiled as well for animation\n", 0), 0u) << result.out;
    EXPECT_EQ(result.err, reason);

    result = runDecompiler({"-skel", skeleton, "-anim", input});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Failed: zentanimdecompiler(73)\n"), std::string::npos);
    EXPECT_EQ(result.err, reason + "Failed to open animation file: " + input + "\n");
  }
}

TEST_F(DecompilerInputs, NamedPipesAreReadAsStreams) {
  RunResult reference = runDecompiler({"-skel", skeleton, "-anim", animation});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  const std::string skeletonPipe = dir.file("skeleton.pipe");
  const std::string animationPipe = dir.file("animation.pipe");
  ASSERT_EQ(mkfifo(skeletonPipe.c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(animationPipe.c_str(), 0644), 0);
  ZentTest::PipeEnd skeletonWriter(ZentTest::PipeEnd::Feeder{}, skeletonPipe, ZentTest::readText(skeleton));
  ZentTest::PipeEnd animationWriter(ZentTest::PipeEnd::Feeder{}, animationPipe, ZentTest::readText(animation));
  RunResult result = runDecompiler({"-skel", skeletonPipe, "-anim", animationPipe});
  skeletonWriter.finish();
  animationWriter.finish();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The dump names its files; otherwise it is the same.
  std::string expected = reference.out;
  for (const auto& [path, pipe] : {std::pair{skeleton, skeletonPipe}, std::pair{animation, animationPipe}}) {
    for (size_t at = expected.find(path); at != std::string::npos; at = expected.find(path, at + pipe.size()))
      expected.replace(at, path.size(), pipe);
  }
  EXPECT_EQ(result.out, expected);
}

TEST_F(DecompilerInputs, ASkeletonIsRefusedByItsMagicBeforeTheRestIsRead) {
  const std::string pipe = dir.file("endless.skel");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // An animation's magic where the skeleton's belongs.
  const std::string animationStart = ZentTest::readText(animation).substr(0, 4);
  ASSERT_EQ(write(held, animationStart.data(), 4), 4);
  ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_DECOMPILER_PATH, {"-skel", pipe});
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(5));
  close(held);
  ASSERT_TRUE(end.finished) << "the whole file was read before its magic was checked";
  EXPECT_EQ(end.exitCode, 1);
  // The animation magic 0x5A413038 of a little-endian file.
  EXPECT_EQ(end.err, "Invalid zent skeleton binary (Expected: 0x5A533036 Actual: 0x5A413038)\n");
}

TEST_F(DecompilerInputs, AnAnimationIsRefusedByItsMagicBeforeTheRestIsRead) {
  const std::string pipe = dir.file("endless.anim");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // A skeleton's magic where the animation's belongs.
  const std::string skeletonStart = ZentTest::readText(skeleton).substr(0, 4);
  ASSERT_EQ(write(held, skeletonStart.data(), 4), 4);
  ZentTest::ProgramProcess process = ZentTest::startProgram(ZENT_DECOMPILER_PATH, {"-skel", skeleton, "-anim", pipe});
  const ZentTest::ProcessEnd end = ZentTest::waitForProgram(process, std::chrono::seconds(5));
  close(held);
  ASSERT_TRUE(end.finished) << "the whole file was read before its magic was checked";
  EXPECT_EQ(end.exitCode, 1);
  // The skeleton magic 0x5A533036 of a little-endian file.
  EXPECT_EQ(end.err, "Invalid zent animation binary (Expected: 0x5A413038 Actual: 0x5A533036)\n");
}

}  // namespace
