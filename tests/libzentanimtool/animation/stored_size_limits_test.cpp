// The header block and the weight blocks of a binary animation are addressed
// by signed 16-bit sizes. What certainly does not fit is refused from the
// counts, before the frame sets are built; what fits is written as before.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/animation/stored_size_limits.h"
#include "support/test_support.h"
#include "support/animation_scene.h"

using namespace Zent::Tools;

namespace {

// numJoints joints with the identity base pose; joint j holds one translation
// key (1 + j, 0, 0) when `constant` is set, else no keys.
struct Scene : ZentTest::BoundClip {
  Scene(uint32_t numJoints, uint32_t numUserChannels, uint32_t numFrames, bool constant, float weight = 1.0f)
      : BoundClip(numJoints, numUserChannels, numFrames, weight) {
    if (!constant) return;
    for (uint32_t j = 0; j < numJoints; ++j)
      animation.jointAnimations[j].translationKeys.push_back(ZentTest::key(0.0f, 1.0f + static_cast<float>(j)));
  }
};

struct Outcome {
  std::string failure;  // empty on success
  std::string err;
  std::vector<uint8_t> bytes;
};

Outcome compile(const Scene& scene, const CompressionInfo& info, bool optimize = true) {
  ZentTest::CapturedMessages messages;
  Outcome outcome;
  try {
    AnimationCompileSettings settings;
    settings.compression = info;
    settings.optimize = optimize;
    outcome.bytes = compileAnimationToMemory(scene.animation, scene.skeleton, settings).bytes;
  } catch (const std::runtime_error& e) {
    outcome.failure = e.what();
  }
  outcome.err = messages.err();
  return outcome;
}

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }

uint32_t align(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// The header block of J constant translations stored as raw floats and two
// frame sets, laid out by hand: 96 header bytes, the constant translation
// table padded to 4 entries, then ConstantRData (empty), ConstantTData (12
// bytes a value), ConstantSData and ConstantUserData each at their alignment,
// 2 x 8 transfer entries and 2 x 4 frame-set entries.
uint32_t headerOfConstantTranslations(uint32_t numJoints) {
  uint32_t size = align(96 + 2 * align(numJoints, 4), 16);  // ConstantRData
  size = align(size + 12 * numJoints, 16);                   // ConstantSData, at the same alignment
  size = align(size, 16) + 16;                                // FrameSetDmaEntries
  size = align(size, 4) + 8;                                  // FrameSetInfo
  return align(size, 16);
}

}  // namespace

TEST(StoredSizeLimits, MinimumFrameSetCount) {
  // A frame set spans the initial frame and up to 128 intra frames; the last
  // frame always starts a frame set of its own.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},   {1, 1},   {2, 2},   {3, 2},     {130, 2},
                                                 {131, 3}, {300, 4}, {259, 3}, {260, 4},   {65535, 510}};
  for (auto [frames, expected] : cases) EXPECT_EQ(minimumFrameSetCount(frames), expected) << frames << " frames";
}

// 120 + 14 J is the bound for J constant translations (96 header bytes, 2 per
// table entry, 12 per value, 24 for two frame sets); the layout adds padding
// on top. Below the bound's limit the writer decides; above it the compiler
// refuses before building frame sets.
TEST(StoredSizeLimits, HeaderBlockOfManyConstantChannels) {
  ASSERT_EQ(headerOfConstantTranslations(2329), 32752u);  // the largest that fits
  ASSERT_EQ(headerOfConstantTranslations(2331), 32784u);
  {
    Scene scene(2329, 0, 2, true);
    EXPECT_EQ(headerBlockLowerBound(scene.animation, ZentTest::unlimitedBuffer(), false), 120u + 14u * 2329u);
    Outcome outcome = compile(scene, ZentTest::unlimitedBuffer());
    ASSERT_EQ(outcome.failure, "") << outcome.err;
    EXPECT_EQ(u16(outcome.bytes, 12), 32752u);
    EXPECT_EQ(u16(outcome.bytes, 24), 2329u);  // constant translations
  }
  {
    // Over the limit only through padding: the bound cannot tell, the
    // writer's own check refuses it.
    Scene scene(2331, 0, 2, true);
    EXPECT_LE(headerBlockLowerBound(scene.animation, ZentTest::unlimitedBuffer(), false), MAX_16_BIT_SIZE);
    Outcome outcome = compile(scene, ZentTest::unlimitedBuffer());
    EXPECT_EQ(outcome.failure, "libzentanimtool_filewriter(173)");
    EXPECT_TRUE(outcome.bytes.empty());
  }
  {
    Scene scene(2332, 0, 2, true);
    Outcome outcome = compile(scene, ZentTest::unlimitedBuffer());
    EXPECT_EQ(outcome.failure, "libzentanimtool_animation(2875)");
    EXPECT_EQ(outcome.err,
              "Error: the header block of this animation takes at least 32768 bytes (channel tables, constant values "
              "and frame-set tables), a binary animation's header block holds at most 32767\n");
  }
}

// The limit is checked from counts, before any frame set is built: an
// evaluation buffer too small for the initial pose, which the first frame set
// would report, is never reached; nor are 65535 frames of frame sets.
TEST(StoredSizeLimits, HeaderBlockIsCheckedBeforeFrameSets) {
  Scene scene(2400, 0, 65535, true);
  // One animated joint so that the frame sets have something to hold.
  std::vector<AnimationKey>& keys = scene.animation.jointAnimations[0].rotationKeys;
  keys.resize(2);
  keys[0].value[3] = 1.0f;
  keys[1].time = 65534 * ZentTest::CLIP_PERIOD;
  keys[1].value[1] = 0.6f;
  keys[1].value[3] = 0.8f;
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.maxEvalBufferSize = 64;
  Outcome outcome = compile(scene, info);
  EXPECT_EQ(outcome.failure, "libzentanimtool_animation(2875)");
  scene.animation.jointAnimations.resize(1);
  scene.skeleton.numJoints = 1;
  EXPECT_EQ(compile(scene, info).failure, "libzentanimtool_animation(1037)");  // the frame sets' own failure
}

// With optimisation on the weight filter empties tracks lighter than 1/255
// before anything is written: such tracks do not count; with it off they do.
TEST(StoredSizeLimits, LightTracksCountOnlyWithoutTheWeightFilter) {
  Scene scene(2400, 0, 2, true, 0.5f / 255.0f);
  EXPECT_EQ(headerBlockLowerBound(scene.animation, ZentTest::unlimitedBuffer(), true), 120u);
  EXPECT_EQ(headerBlockLowerBound(scene.animation, ZentTest::unlimitedBuffer(), false), 120u + 14u * 2400u);
  EXPECT_EQ(compile(scene, ZentTest::unlimitedBuffer(), true).failure, "");
  EXPECT_EQ(compile(scene, ZentTest::unlimitedBuffer(), false).failure, "libzentanimtool_animation(2875)");
}

// Bytes per constant value as stored: 16 for a raw rotation, 6 for a
// smallest-three one, 12 for a translation or scale, 4 for a user value; a
// bit-packed kind adds its constant spec word and no value bytes (its width is
// chosen later). A locomotion delta adds 32.
TEST(StoredSizeLimits, HeaderBoundByEncoding) {
  Scene scene(3, 2, 2, false);
  for (JointAnimation& joint : scene.animation.jointAnimations) {
    joint.rotationKeys.resize(1);
    joint.rotationKeys[0].value[3] = 1.0f;
    joint.scaleKeys.resize(1);
  }
  for (UserChannelAnimation& channel : scene.animation.userChannelAnimations) channel.keys.resize(1);
  const uint32_t fixed = 96 + 24;  // header fields, two frame sets
  const uint32_t entries = 2 * (3 + 3 + 2);
  CompressionInfo info = ZentTest::unlimitedBuffer();
  EXPECT_EQ(headerBlockLowerBound(scene.animation, info, false), fixed + entries + 3 * 6 + 3 * 12 + 2 * 4);
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_NONE;
  EXPECT_EQ(headerBlockLowerBound(scene.animation, info, false), fixed + entries + 3 * 16 + 3 * 12 + 2 * 4);
  info.compressionTypes = PerKind<uint32_t>::all(COMPRESSION_TYPE_BITPACKED);
  EXPECT_EQ(headerBlockLowerBound(scene.animation, info, false), fixed + entries + 4 * 4);
  scene.animation.hasLocomotionDelta = true;
  EXPECT_EQ(headerBlockLowerBound(scene.animation, info, false), fixed + entries + 4 * 4 + 32);
}

// Joints missing from the document (weight 0) make the writer store one
// weight byte per joint, padded to 4, and one per user channel, padded so that
// the block ends on 16 bytes.
TEST(StoredSizeLimits, WeightBlocks) {
  struct Case {
    uint32_t joints, userChannels;
    uint32_t jointBlock, userBlock;
    const char* failure;
    const char* err;
  };
  const Case cases[] = {
      {32764, 0, 32764, 4, "", ""},
      {32765, 0, 32768, 0, "libzentanimtool_animation(2876)",
       "Error: the weights of 32765 joints take 32768 bytes, a binary animation's weight block holds at most 32767\n"},
      {1, 32763, 4, 32764, "", ""},
      {1, 32765, 4, 32780, "libzentanimtool_animation(2876)",
       "Error: the weights of 32765 user channels take 32780 bytes, a binary animation's weight block holds at most "
       "32767\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.joints) + " joints, " + std::to_string(c.userChannels) + " user channels");
    Scene scene(c.joints, c.userChannels, 2, false, 0.0f);
    WeightBlockSizes sizes = weightBlockSizes(scene.animation);
    EXPECT_EQ(sizes.joints, c.jointBlock);
    EXPECT_EQ(sizes.userChannels, c.userBlock);
    Outcome outcome = compile(scene, ZentTest::unlimitedBuffer());
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.err, c.err);
    if (outcome.failure.empty()) {
      EXPECT_EQ(u16(outcome.bytes, 40), c.jointBlock);
      EXPECT_EQ(u16(outcome.bytes, 42), c.userBlock);
    }
  }
  // Every weight above 0.99803918: no weight blocks at all, whatever the count.
  Scene found(40000, 0, 2, false, 1.0f);
  EXPECT_EQ(weightBlockSizes(found.animation).joints, 0u);
  EXPECT_EQ(compile(found, ZentTest::unlimitedBuffer()).failure, "");
}
