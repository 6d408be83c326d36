// Inputs that once made a fuzz target fail (tests/fixtures/fuzz/<target>),
// given to the decompiler the way that target gave them to the readers. The
// program must end with 0 or 1 on each, never by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace ZentTest;

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The bind skeleton the animation target builds from the input's first four
// bytes: that many root joints with identity poses, and that many user channels.
std::vector<uint8_t> bindSkeletonFile(uint32_t joints, uint32_t users) {
  Zent::Tools::Skeleton skeleton;
  skeleton.numJoints = joints;
  skeleton.numUserChannels = users;
  skeleton.parentIndices.assign(joints, -1);
  skeleton.scaleCompensate.assign(joints, false);
  skeleton.basePose.resize(joints);
  for (uint32_t j = 0; j < joints; ++j) skeleton.jointNameHashes.push_back(0x1000u + j);
  skeleton.userChannels.resize(users);
  for (uint32_t u = 0; u < users; ++u) skeleton.userChannels[u].channelNameHash = 0x2000u + u;
  Zent::Tools::FileWriter writer(false);
  Zent::Tools::writeSkeletonBinary(writer, skeleton, 4);
  return writer.bytes();
}

void expectCleanEnd(const std::vector<std::string>& args, const std::string& input) {
  RunResult result = runDecompiler(args);
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1)
      << input << ": exit " << result.exitCode << "\n" << result.err.substr(0, 2000);
  if (result.exitCode == 1) {
    EXPECT_NE(result.out.find("Failed: "), std::string::npos) << input;
  }
}

TEST(DecompilerFuzzRegressions, SkeletonInputs) {
  for (const std::string& input : fixtureFiles("fuzz/skeleton_reader")) {
    expectCleanEnd({"-skel", input}, input);
    expectCleanEnd({"-skel", input, "-hierarchy"}, input);
  }
}

TEST(DecompilerFuzzRegressions, AnimationInputs) {
  for (const std::string& input : fixtureFiles("fuzz/animation_reader")) {
    const std::vector<uint8_t> bytes = readBytes(input);
    if (bytes.size() < 4) continue;  // the target ignores these
    TempDir dir;
    const std::vector<uint8_t> skeleton = bindSkeletonFile(bytes[0] | bytes[1] << 8, bytes[2] | bytes[3] << 8);
    writeBytes(dir.file("bind.skel"), skeleton.data(), skeleton.size());
    writeBytes(dir.file("input.anim"), bytes.data() + 4, bytes.size() - 4);
    expectCleanEnd({"-skel", dir.file("bind.skel"), "-anim", dir.file("input.anim"), "-euler"}, input);
  }
}

}  // namespace
