// Reading and decoding binary animations: every encoding in both byte orders,
// weights, locomotion delta, hold detection and the documented errors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "libzentanimtool/reader/animation_reader.h"
#include "support/reader_test_scene.h"
#include "support/test_support.h"

namespace {

using namespace Zent::Tools;
using namespace ZentTest;

struct Decoded {
  LoadedAnimation loaded;
  Animation animation;
  bool bigEndian = false;
};

Decoded readAndDecode(const std::vector<uint8_t>& file, const Skeleton& skeleton) {
  Decoded d;
  d.bigEndian = readAnimationBinary(file.data(), file.size(), skeleton, d.loaded);
  decodeAnimation(d.loaded, skeleton, d.animation);
  return d;
}

const std::vector<AnimationKey>& track(const Animation& a, int kind, int channel) {
  switch (kind) {
    case R:
      return a.jointAnimations.at(channel).rotationKeys;
    case T:
      return a.jointAnimations.at(channel).translationKeys;
    case S:
      return a.jointAnimations.at(channel).scaleKeys;
    default:
      return a.userChannelAnimations.at(channel).keys;
  }
}

// The exception text of a call that must fail.
template <typename F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

struct EncodingCase {
  const char* name;
  uint32_t rotationType;
  uint32_t otherType;
  float tolerance;  // of decoded values against the written ones
};

class DecodeEveryEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DecodeEveryEncoding, KeysTimesAndHoldsMatchTheWrittenAnimation) {
  const EncodingCase& c = GetParam();
  const Skeleton skeleton = sceneSkeleton();
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const Decoded d = readAndDecode(buildAnimationFile(sceneAnimation(c.rotationType, c.otherType, bigEndian)), skeleton);
    EXPECT_EQ(d.bigEndian, bigEndian);
    EXPECT_EQ(d.loaded.compression.compressionTypes[TrackKind::Rotation], c.rotationType);
    EXPECT_EQ(d.loaded.compression.compressionTypes[TrackKind::Translation], c.otherType);
    EXPECT_EQ(d.loaded.compression.compressionTypes[TrackKind::User], c.otherType);
    EXPECT_EQ(d.loaded.animatedChannels[TrackKind::Rotation], (std::vector<uint16_t>{1, 2}));  // padding not kept
    EXPECT_EQ(d.loaded.numFrameSets, 2u);
    EXPECT_FLOAT_EQ(d.animation.samplePeriod, 1.0f / 30.0f);
    EXPECT_EQ(d.animation.jointAnimations[2].jointNameHash, 0x1002u);
    EXPECT_EQ(d.animation.userChannelAnimations[1].channelNameHash, 0x3001u);

    for (const ExpectedTrack& expected : sceneExpectedKeys()) {
      SCOPED_TRACE("kind " + std::to_string(expected.kind) + " channel " + std::to_string(expected.channel));
      const std::vector<AnimationKey>& keys = track(d.animation, expected.kind, expected.channel);
      ASSERT_EQ(keys.size(), expected.keys.size());
      for (size_t k = 0; k < keys.size(); ++k) {
        const ExpectedKey& e = expected.keys[k];
        EXPECT_EQ(keys[k].time, static_cast<float>(e.frame) * (1.0f / 30.0f));
        EXPECT_EQ(keys[k].flags, e.hold ? KEY_FLAG_HOLD : 0u);
        const V4 v = sceneValue(expected.kind, e.id);
        const int components = expected.kind == U ? 1 : 4;
        for (int i = 0; i < components; ++i) EXPECT_NEAR(keys[k].value[i], v[i], c.tolerance) << "component " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeEveryEncoding,
    ::testing::Values(EncodingCase{"Raw", COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, 0.0f},
                      EncodingCase{"Smallest3", COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, 1e-4f},
                      EncodingCase{"BitPacked", COMPRESSION_TYPE_BITPACKED, COMPRESSION_TYPE_BITPACKED, 1e-6f},
                      EncodingCase{"Smallest3WithPackedOthers", COMPRESSION_TYPE_SMALLEST_3,
                                   COMPRESSION_TYPE_BITPACKED, 1e-4f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimationReader, UncompressedUserValueFillsAllFourComponentsPackedOnlyTheFirst) {
  const Skeleton skeleton = sceneSkeleton();
  const Decoded raw = readAndDecode(buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, false)), skeleton);
  const AnimationKey& rawKey = raw.animation.userChannelAnimations[1].keys.at(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rawKey.value[i], sceneUser(4)[0]);
  const Decoded packed = readAndDecode(
      buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_BITPACKED, false)), skeleton);
  const AnimationKey& packedKey = packed.animation.userChannelAnimations[1].keys.at(0);
  EXPECT_EQ(packedKey.value[0], sceneUser(4)[0]);
  EXPECT_EQ(packedKey.value[1], 0.0f);
  EXPECT_EQ(packed.animation.jointAnimations[2].translationKeys.at(0).value[3], 1.0f);
}

TEST(AnimationReader, BothByteOrdersDecodeToIdenticalKeys) {
  const Skeleton skeleton = sceneSkeleton();
  for (uint32_t type : {COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_BITPACKED}) {
    const Decoded little = readAndDecode(buildAnimationFile(sceneAnimation(type, type, false)), skeleton);
    const Decoded big = readAndDecode(buildAnimationFile(sceneAnimation(type, type, true)), skeleton);
    EXPECT_EQ(little.loaded.constantValues[TrackKind::Rotation].bits, big.loaded.constantValues[TrackKind::Rotation].bits);
    EXPECT_EQ(little.loaded.frameSets[0].intraKeyBits, big.loaded.frameSets[0].intraKeyBits);
    for (const ExpectedTrack& t : sceneExpectedKeys()) {
      const auto& a = track(little.animation, t.kind, t.channel);
      const auto& b = track(big.animation, t.kind, t.channel);
      ASSERT_EQ(a.size(), b.size());
      for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(std::memcmp(a[k].value, b[k].value, sizeof a[k].value), 0);
        EXPECT_EQ(a[k].time, b[k].time);
      }
    }
  }
}

TEST(AnimationReader, WeightsLocomotionDeltaAndCustomData) {
  TestAnimation a = sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, true);
  a.writeWeights = true;
  a.jointWeights = {255, 127, 0};
  a.userWeights = {1, 254};
  a.hasLocomotionDelta = true;
  a.locomotionRotation = {0.0f, 0.6f, 0.0f, 0.8f};
  a.locomotionTranslation = {1.5f, -2.0f, 3.25f, 0.0f};
  a.customData = {1, 2, 3, 4, 5};
  const Decoded d = readAndDecode(buildAnimationFile(a), sceneSkeleton());
  EXPECT_TRUE(d.loaded.hasPartialWeights);
  EXPECT_EQ(d.loaded.jointWeights, (std::vector<uint8_t>{255, 127, 0}));
  EXPECT_EQ(d.loaded.userChannelWeights, (std::vector<uint8_t>{1, 254}));
  EXPECT_EQ(d.animation.jointAnimations[0].weight, 1.0f);
  EXPECT_EQ(d.animation.jointAnimations[1].weight, 127.0f / 255.0f);
  EXPECT_EQ(d.animation.jointAnimations[2].weight, 0.0f);
  EXPECT_EQ(d.animation.userChannelAnimations[1].weight, 254.0f / 255.0f);
  ASSERT_TRUE(d.animation.hasLocomotionDelta);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(d.animation.locomotionDeltaRotation[k], a.locomotionRotation[k]);
    EXPECT_EQ(d.animation.locomotionDeltaTranslation[k], a.locomotionTranslation[k]);
  }
  // The custom data section runs to its 16-byte end.
  ASSERT_EQ(d.loaded.customData.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(d.loaded.customData.begin(), d.loaded.customData.begin() + 5), a.customData);
}

TEST(AnimationReader, WithoutWeightSizesEveryWeightStaysOneWhateverTheOffset) {
  std::vector<uint8_t> file = buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, false));
  putU32(file, 48, 64, false);
  const Decoded d = readAndDecode(file, sceneSkeleton());
  EXPECT_FALSE(d.loaded.hasPartialWeights);
  EXPECT_FALSE(d.animation.hasLocomotionDelta);
  for (const JointAnimation& joint : d.animation.jointAnimations) EXPECT_EQ(joint.weight, 1.0f);
  for (const UserChannelAnimation& channel : d.animation.userChannelAnimations) EXPECT_EQ(channel.weight, 1.0f);
}

TEST(AnimationReader, StartTimeIsTheStartFrameTimesThePeriodInSinglePrecision) {
  TestAnimation a = sceneAnimation(COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, false);
  a.sampleFrequency = 24.0f;
  a.frameSets[1].startFrame = 1000;
  const Decoded d = readAndDecode(buildAnimationFile(a), sceneSkeleton());
  const std::vector<AnimationKey>& keys = d.animation.jointAnimations[1].rotationKeys;
  EXPECT_EQ(keys.at(3).time, 1000.0f * (1.0f / 24.0f));
  EXPECT_EQ(keys.at(4).time, 1002.0f * (1.0f / 24.0f));
  EXPECT_EQ(keys.at(2).flags, 0u);  // frame 3 and frame 1000 are far apart
}

TEST(AnimationReader, AllIntraBitsSetGiveOneKeyPerFrame) {
  TestAnimation a;
  a.numJoints = 1;
  a.types[R] = COMPRESSION_TYPE_NONE;
  a.animatedTables[R] = {0};
  TestFrameSet fs;
  fs.numIntraFrames = 4;
  fs.initial[R] = {sceneRotation(0)};
  fs.keyBits = "1111";
  for (int id = 1; id <= 4; ++id) fs.intra[R].push_back(sceneRotation(id));
  a.frameSets = {fs};
  const Decoded d = readAndDecode(buildAnimationFile(a), sceneSkeleton(1, 0));
  const std::vector<AnimationKey>& keys = d.animation.jointAnimations[0].rotationKeys;
  ASSERT_EQ(keys.size(), 5u);
  for (size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(keys[k].time, static_cast<float>(k) * (1.0f / 30.0f));
    EXPECT_EQ(keys[k].flags, 0u);
  }
}

TEST(AnimationReader, WrongMagicShowsTheFirstFourBytesAsLittleEndian) {
  std::vector<uint8_t> file = buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, false));
  file[0] = 0x11;
  file[1] = 0x22;
  file[2] = 0x33;
  file[3] = 0x44;
  CapturedMessages messages;
  LoadedAnimation loaded;
  EXPECT_EQ(failureOf([&] { readAnimationBinary(file.data(), file.size(), sceneSkeleton(), loaded); }),
            "libzentanimtool_animation(1483)");
  EXPECT_EQ(messages.err(), "Invalid zent animation binary (Expected: 0x5A413038 Actual: 0x44332211)\n");
}

TEST(AnimationReader, CountMismatchesReportTheJointCountFirst) {
  const std::vector<uint8_t> file =
      buildAnimationFile(sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, true));
  struct Case {
    uint32_t joints, users;
    const char* error;
    const char* message;
  } cases[] = {
      {4, 5, "libzentanimtool_animation(1492)",
       "Invalid zent animation binary contains different joint count (3) to bind skeleton (4)\n"},
      {3, 1, "libzentanimtool_animation(1500)",
       "Invalid zent animation binary contains different user channel count (2) to bind skeleton (1)\n"},
  };
  for (const Case& c : cases) {
    CapturedMessages messages;
    LoadedAnimation loaded;
    EXPECT_EQ(failureOf([&] { readAnimationBinary(file.data(), file.size(), sceneSkeleton(c.joints, c.users), loaded); }),
              c.error);
    EXPECT_EQ(messages.err(), c.message);
  }
}

TEST(AnimationReader, WeightSizesWithoutJointWeightOffsetAreRejected) {
  TestAnimation a = sceneAnimation(COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, false);
  a.writeWeights = true;
  a.jointWeights = {1, 2, 3};
  a.userWeights = {4, 5};
  std::vector<uint8_t> file = buildAnimationFile(a);
  putU32(file, 48, 0, false);
  CapturedMessages messages;
  LoadedAnimation loaded;
  EXPECT_EQ(failureOf([&] { readAnimationBinary(file.data(), file.size(), sceneSkeleton(), loaded); }),
            "libzentanimtool_animation(1535)");
  EXPECT_EQ(messages.err(), "Invalid zent animation binary missing joints weighting data\n");
}

TEST(AnimationDecoder, UnsupportedCompressionTypesRaiseTheirIdentifiers) {
  // A constant channel of the kind reports the constant step; without one,
  // the first frame set's initial values report theirs.
  struct Case {
    int kind;
    uint32_t type;
    bool constant;
    const char* error;
  } cases[] = {
      {R, 3, true, "libzentanimtool_animation(2174)"},  {T, 1, true, "libzentanimtool_animation(2198)"},
      {S, 7, true, "libzentanimtool_animation(2222)"},  {U, 1, true, "libzentanimtool_animation(2246)"},
      {R, 9, false, "libzentanimtool_animation(2282)"}, {T, 1, false, "libzentanimtool_animation(2307)"},
      {S, 4, false, "libzentanimtool_animation(2332)"}, {U, 1, false, "libzentanimtool_animation(2357)"},
  };
  const Skeleton skeleton = sceneSkeleton(1, 1);
  for (const Case& c : cases) {
    LoadedAnimation loaded;
    loaded.sampleFrequency = 30;
    loaded.frameSets.resize(1);
    const TrackKind kind = TRACK_KINDS[c.kind];
    PerKind<uint32_t> types = loaded.compression.compressionTypes;
    types[kind] = c.type;
    loaded.compression.compressionTypes = types;
    (c.constant ? loaded.constantChannels : loaded.animatedChannels)[kind] = {0};
    Animation animation;
    EXPECT_EQ(failureOf([&] { decodeAnimation(loaded, skeleton, animation); }), c.error) << c.kind << c.constant;
  }
}

}  // namespace
