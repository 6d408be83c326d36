// Animations compiled by the animation compiler, read back by the decompiler:
// several frame sets, every encoding, both byte orders.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "support/reader_test_scene.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/animation_scene.h"
#include "support/test_support.h"
#include "zentanimdecompiler/animation_dump.h"

namespace {

using namespace Zent::Tools;
using namespace ZentTest;

constexpr uint32_t FRAMES = 300;  // at least three frame sets of at most 129 frames

AnimationKey sampleKey(uint32_t frame, float x, float y, float z, float w) {
  return key(static_cast<float>(frame) * CLIP_PERIOD, x, y, z, w);
}

// Two moving joints, one still joint and a moving user channel.
Animation movingAnimation(const Skeleton& skeleton) {
  Animation animation = clipAnimation(skeleton.numJoints, skeleton.numUserChannels, FRAMES);
  for (uint32_t f = 0; f < FRAMES; ++f) {
    const float a = 0.02f * static_cast<float>(f);
    JointAnimation& first = animation.jointAnimations[0];
    first.rotationKeys.push_back(sampleKey(f, 0, std::sin(a), 0, std::cos(a)));
    first.translationKeys.push_back(sampleKey(f, std::sin(3 * a), 1, 2, 1));
    first.scaleKeys.push_back(sampleKey(f, 1, 1, 1, 1));
    JointAnimation& second = animation.jointAnimations[1];
    second.rotationKeys.push_back(sampleKey(f, std::sin(2 * a), 0, 0, std::cos(2 * a)));
    second.translationKeys.push_back(sampleKey(f, 0, 0, 0.5f, 1));
    second.scaleKeys.push_back(sampleKey(f, 1 + 0.5f * std::sin(a), 1, 1, 1));
    animation.userChannelAnimations[0].keys.push_back(sampleKey(f, std::cos(5 * a), 0, 0, 0));
  }
  for (size_t j = 0; j < animation.jointAnimations.size(); ++j) {
    animation.jointAnimations[j].weight = j < 2 ? 1.0f : 0.0f;
    animation.jointAnimations[j].jointNameHash = skeleton.jointNameHashes[j];
  }
  for (UserChannelAnimation& channel : animation.userChannelAnimations) channel.weight = 1.0f;
  return animation;
}

std::vector<uint8_t> compiled(const std::string& path, const Skeleton& skeleton, const CompressionInfo& info,
                              bool bigEndian) {
  OutputFile output;
  output.openOrRaise(path);
  AnimationCompileSettings settings;
  settings.bigEndian = bigEndian;
  settings.compression = info;
  compileAnimation(path, output, movingAnimation(skeleton), skeleton, settings);
  return readBytes(path);
}

std::string dumpOf(const std::vector<uint8_t>& file, const Skeleton& skeleton) {
  CapturedMessages messages;
  LoadedAnimation loaded;
  // The detected byte order is passed on to the printer, which makes the endianness line the one
  // expected difference between the two dumps.
  const bool bigEndian = readAnimationBinary(file.data(), file.size(), skeleton, loaded);
  Zent::Decompiler::printAnimation("walk.anim", file.size(), loaded, skeleton, bigEndian, true);
  EXPECT_EQ(messages.err(), "");
  return messages.out();
}

TEST(CompiledRoundTrip, BothByteOrdersDumpTheSameKeys) {
  const Skeleton skeleton = sceneSkeleton(3, 1);
  struct Mode {
    const char* name;
    uint32_t rotation, others;
  } modes[] = {{"raw", COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE},
               {"smallest-three", COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE},
               {"bit-packed", COMPRESSION_TYPE_BITPACKED, COMPRESSION_TYPE_BITPACKED}};
  TempDir dir;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    CompressionInfo info;
    info.maxEvalBufferSize = 0;
    info.compressionTypes = {{mode.rotation, mode.others, mode.others, mode.others}};
    const std::vector<uint8_t> little = compiled(dir.file("little.anim"), skeleton, info, false);
    const std::vector<uint8_t> big = compiled(dir.file("big.anim"), skeleton, info, true);
    ASSERT_EQ(little.size(), big.size());

    std::string littleText = dumpOf(little, skeleton);
    const std::string bigText = dumpOf(big, skeleton);
    const size_t frameSets = littleText.find(" Number of Frame Sets: ");
    ASSERT_NE(frameSets, std::string::npos);
    EXPECT_GE(std::stoi(littleText.substr(frameSets + 23)), 3);
    EXPECT_NE(littleText.find("  Joint[1]:\n   Quat:"), std::string::npos);
    EXPECT_NE(littleText.find("  Channel[0]:\n   Value:"), std::string::npos);
    const std::string littleOrder = " Endianness:           LittleEndian\n";
    littleText.replace(littleText.find(littleOrder), littleOrder.size(), " Endianness:           BigEndian\n");
    EXPECT_EQ(littleText, bigText);
  }
}

TEST(CompiledRoundTrip, DecompilerPrintsACompiledBigEndianAnimation) {
  const Skeleton skeleton = sceneSkeleton(3, 1);
  TempDir dir;
  FileWriter skeletonWriter(true);
  writeSkeletonBinary(skeletonWriter, skeleton, 4);
  {
    std::ofstream out(dir.file("body.skel"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(skeletonWriter.bytes().data()),
              static_cast<std::streamsize>(skeletonWriter.bytes().size()));
  }
  CompressionInfo info;  // the bex defaults: smallest-three rotations within an evaluation buffer limit
  // The returned bytes are not needed; the call is made for the file it leaves in the directory.
  compiled(dir.file("walk.anim"), skeleton, info, true);
  const RunResult r = runDecompiler({"-skel", dir.file("body.skel"), "-anim", dir.file("walk.anim"), "-euler"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("ZentAnimAnim:          " + dir.file("walk.anim") + "\n Endianness:           BigEndian\n"),
            std::string::npos);
  // This value comes from the default CompressionInfo, the counterpart to the zero set explicitly
  // in the test above.
  EXPECT_NE(r.out.find(" Buffer Size:          8192\n"), std::string::npos);
  EXPECT_NE(r.out.find("   Euler: "), std::string::npos);
}

}  // namespace
