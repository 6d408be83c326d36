// The decompiler's command line: usage, quiet cases, the order of the dumps
// and failures of the animation reader, run as a separate process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "libzentanimtool/core/file_writer.h"
#include "support/reader_test_scene.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"

namespace {

using namespace Zent::Tools;
using namespace ZentTest;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> skeletonFile(uint32_t joints, uint32_t users) {
  FileWriter writer(false);
  writeSkeletonBinary(writer, sceneSkeleton(joints, users), 4);
  return writer.bytes();
}

std::string usage() {
  const std::string program = ZENT_DECOMPILER_PATH;
  return program + " 2.0.16.0\n" + "Usage: \n" + "\t" + program +
         " -skel <inputbinaryskelfile> -anim <inputbinaryanimfile>\n" + "\t" + program +
         " -skel <inputbinaryskelfile>\n" + "Optional flags: \n" +
         "\t-txt                         Write out as text file (default)\n"
         "\t-hierarchy                   Write out skeleton joint as indented hierarchy\n"
         "\t-euler                       Write out EulerXYZ radian rotation as well as quaternion\n";
}

class DecompilerCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    skel = dir.file("body.skel");
    otherSkel = dir.file("other.skel");
    anim = dir.file("walk.anim");
    writeFile(skel, skeletonFile(3, 2));
    writeFile(otherSkel, skeletonFile(4, 2));
    writeFile(anim, buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, false)));
  }
  TempDir dir;
  std::string skel, otherSkel, anim;
};

TEST_F(DecompilerCommandLine, UsageCases) {
  struct Case {
    std::vector<std::string> args;
    bool failedLine;
    std::string reason;  // the word at fault, on standard error
  } cases[] = {
      {{}, false, ""},
      {{"-anim", "a.bin"}, false, ""},
      {{"-skel"}, true, "'-skel' needs 1 value, 0 given"},
      {{"-skel", "s.bin", "stray.bin"}, true, "'stray.bin' is not an option (options begin with '-')"},
      {{"stray.bin", "-skel", "s.bin"}, true, "'stray.bin' is not an option (options begin with '-')"},
      {{"-skel", "s.bin", "-verbose"}, true, "unknown option '-verbose'"},
      {{"-Skel", "s.bin"}, true, "unknown option '-Skel'"},
      {{"-h"}, true, "unknown option '-h'"},
  };
  for (const Case& c : cases) {
    const RunResult r = runDecompiler(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, (c.failedLine ? "Failed: invalid arguments\n" : "") + usage());
    EXPECT_EQ(r.err, c.reason.empty() ? "" : c.reason + "\n");
  }
}

TEST_F(DecompilerCommandLine, MissingFiles) {
  const std::string missing = dir.file("missing.bin");
  RunResult r = runDecompiler({"-skel", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Failed: zentanimdecompiler(57)\n");
  const std::string noSuchFile = std::generic_category().message(ENOENT);
  EXPECT_EQ(r.err, missing + ": " + noSuchFile + "\nFailed to open skeleton file: " + missing + "\n");

  r = runDecompiler({"-skel", missing, "-anim", anim});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Failed: skeleton must be decompiled as well for animation\n" + usage());
  EXPECT_EQ(r.err, missing + ": " + noSuchFile + "\n");

  const RunResult skeletonOnly = runDecompiler({"-skel", skel});
  EXPECT_EQ(skeletonOnly.exitCode, 0);
  EXPECT_EQ(skeletonOnly.out.rfind("ZentAnimSkel", 0), 0u) << skeletonOnly.out;
  r = runDecompiler({"-skel", skel, "-anim", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, skeletonOnly.out + "Failed: zentanimdecompiler(73)\n");
  EXPECT_EQ(r.err, missing + ": " + noSuchFile + "\nFailed to open animation file: " + missing + "\n");
}

TEST_F(DecompilerCommandLine, SkeletonThenAnimationInAnyOptionOrder) {
  const RunResult skeletonOnly = runDecompiler({"-skel", skel, "-hierarchy"});
  const RunResult r = runDecompiler({"-euler", "-anim", anim, "-hierarchy", "-skel", skel});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind(skeletonOnly.out, 0), 0u);
  const std::string animationPart = r.out.substr(skeletonOnly.out.size());
  EXPECT_EQ(animationPart.rfind("ZentAnimAnim:          " + anim + "\n", 0), 0u) << animationPart;
  EXPECT_NE(animationPart.find("   Euler: "), std::string::npos);
  EXPECT_EQ(runDecompiler({"-skel", skel, "-anim", anim, "-euler", "-hierarchy", "-txt"}).out, r.out);
}

TEST_F(DecompilerCommandLine, LastOccurrenceOfAnOptionWins) {
  const RunResult r = runDecompiler({"-skel", dir.file("missing.bin"), "-skel", skel});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, runDecompiler({"-skel", skel}).out);
}

TEST_F(DecompilerCommandLine, JointCountMismatchFailsAfterTheSkeletonDump) {
  const RunResult skeletonOnly = runDecompiler({"-skel", otherSkel});
  const RunResult r = runDecompiler({"-skel", otherSkel, "-anim", anim});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, skeletonOnly.out + "Failed: libzentanimtool_animation(1492)\n");
  EXPECT_EQ(r.err, "Invalid zent animation binary contains different joint count (3) to bind skeleton (4)\n");
}

TEST_F(DecompilerCommandLine, DamagedAnimationsFailWithAMessage) {
  const std::vector<uint8_t> intact = readBytes(anim);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<Case> cases = {
      {"empty", {}, "libzentanimtool_animation(1560)"},
      {"header only", std::vector<uint8_t>(intact.begin(), intact.begin() + 96), "libzentanimtool_animation(1560)"},
      {"last byte cut", std::vector<uint8_t>(intact.begin(), intact.end() - 1), "libzentanimtool_animation(1560)"},
      {"not an animation", std::vector<uint8_t>(200, 0x5A), "libzentanimtool_animation(1483)"},
  };
  std::vector<uint8_t> hugeCounts = intact;
  ASSERT_GE(hugeCounts.size(), 38u);
  std::fill_n(hugeCounts.data() + 16, 22, uint8_t{0xFF});  // frame, frame set and table counts
  cases.push_back({"huge counts", hugeCounts, "libzentanimtool_animation(1560)"});
  for (const Case& c : cases) {
    const std::string path = dir.file("damaged.anim");
    writeFile(path, c.bytes);
    const RunResult r = runDecompiler({"-skel", skel, "-anim", path});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.out.find(std::string("\nFailed: ") + c.error + "\n"), std::string::npos) << c.name << r.out;
    EXPECT_NE(r.err.find("Invalid zent animation binary"), std::string::npos) << c.name;
  }
}

}  // namespace
