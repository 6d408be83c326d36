// The base lookup and the difference built by the additive modes, on
// hand-made animations.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "support/test_support.h"
#include "libzentanimtool/extract/additive_animation.h"

namespace {

using Zent::Extract::buildAdditiveAnimation;
using Zent::Extract::Interpolation;
using Zent::Extract::sampleKeys;
using Zent::Tools::Animation;
using Zent::Tools::AnimationKey;
using Zent::Tools::JointAnimation;
using Zent::Tools::Skeleton;

using Value = std::array<float, 4>;

AnimationKey key(float time, Value value) {
  AnimationKey k;
  k.time = time;
  for (int i = 0; i < 4; ++i) k.value[i] = value[i];
  return k;
}

// Only the first component varies; the fourth is held at 1, so a lookup test can judge a sample by
// its x alone.
std::vector<AnimationKey> xKeys(std::vector<std::pair<float, float>> timesAndValues) {
  std::vector<AnimationKey> keys;
  for (auto [time, x] : timesAndValues) keys.push_back(key(time, {x, 0, 0, 1}));
  return keys;
}

// `out` starts uninitialised and holds a result only once sampleKeys has written all four floats
// through the pointer.
Value sampled(const std::vector<AnimationKey>& keys, float t, float period,
              Interpolation interpolation = Interpolation::Linear) {
  Value out;
  sampleKeys(keys, t, period, interpolation, out.data());
  return out;
}

Value valueOf(const AnimationKey& k) { return {k.value[0], k.value[1], k.value[2], k.value[3]}; }

// For results that pass through square roots, sines or quaternion products and so may be off in
// the last bits. Sums and quotients that come out exact are compared with EXPECT_EQ instead.
void expectNear(const Value& actual, const Value& expected, float tolerance = 1e-6f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// `keys` holds (time, x) pairs in rising time order, `period` is the sample period passed to the
// lookup, and `x` is the expected value at time `t`.
struct LookupCase {
  const char* name;
  std::vector<std::pair<float, float>> keys;
  float period;
  float t;
  float x;
};

class SampleKeysLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(SampleKeysLookup, ValueAtTime) {
  const LookupCase& c = GetParam();
  // The comparison is exact, so reordering the float operations of the interpolation can fail a
  // case even when the formula stays equivalent.
  EXPECT_EQ(sampled(xKeys(c.keys), c.t, c.period)[0], c.x);
}

// Times outside the keys hold the end value: for keys 3 at 0.5 and 4 at 1.0, t = 0.1 gives 3,
// where extending the segment would give 2.2. BetweenGridKeys lies a quarter of the way from 0 to
// 1, hence 0.25. In CoarseBaseFirstSegment, t = 0.25 lies between two zeros; extending the later
// segment (0.5 to 1.0) back to it would give -0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleKeysLookup,
    testing::Values(
        // On the base's own grid the key at that time is taken exactly.
        LookupCase{"OnTheGrid", {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 2.0f}}, 0.1f, 0.1f, 1.0f},
        LookupCase{"BetweenGridKeys", {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 2.0f}}, 0.1f, 0.025f, 0.25f},
        LookupCase{"BeforeTheFirstKey", {{0.5f, 3.0f}, {1.0f, 4.0f}}, 0.5f, 0.1f, 3.0f},
        LookupCase{"AfterTheLastKey", {{0.0f, 3.0f}, {1.0f, 4.0f}}, 1.0f, 7.0f, 4.0f},
        LookupCase{"SingleKey", {{0.0f, 5.0f}}, 0.1f, 0.3f, 5.0f},
        // A base keyed more coarsely than the animation: t lies before the key
        // the half-period lookup finds, so the segment before it is used.
        LookupCase{"CoarseBaseFirstSegment", {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}}, 0.5f, 0.25f, 0.0f},
        LookupCase{"CoarseBaseLastSegment", {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}}, 0.5f, 0.75f, 0.5f},
        LookupCase{"CoarseBaseBeforeFirstKey", {{0.5f, 2.0f}, {1.0f, 4.0f}}, 0.5f, 0.3f, 2.0f},
        LookupCase{"LastIndexBeforeItsTime", {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.2f, 2.0f}}, 0.1f, 0.15f, 1.5f}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// The keys are no turn and a quarter turn about z, so halfway is an eighth of a turn. A quaternion
// holds half the angle: pi/8 = 0.3926991. A plain component-wise blend would give about (0, 0,
// 0.354, 0.854), which is not of unit length, instead of (0, 0, 0.383, 0.924).
TEST(SampleKeys, RotationsAreInterpolatedOnTheSphere) {
  const float h = std::sqrt(0.5f);
  std::vector<AnimationKey> keys = {key(0.0f, {0, 0, 0, 1}), key(1.0f, {0, 0, h, h})};
  Value value = sampled(keys, 0.5f, 1.0f, Interpolation::Rotation);
  expectNear(value, {0, 0, std::sin(0.3926991f), std::cos(0.3926991f)});
}

TEST(SampleKeys, EmptyListFails) {
  ZentTest::CapturedMessages messages;
  try {
    sampled({}, 0.0f, 0.1f);
    FAIL();
  } catch (const std::runtime_error& error) {
    // The whole text is compared, so changing the message in the library means changing it here
    // too.
    EXPECT_STREQ(error.what(), "libzentanimtool_animation(1321)");
  }
}

// One joint "a" and one user channel, keyed at the given times.
struct Clip {
  Animation animation;
  JointAnimation& joint() { return animation.jointAnimations[0]; }
};

// `times` must not be empty, because its front and back are read. Each other list is either empty,
// which leaves that track without keys, or has an entry for every time, since it is indexed in
// step with `times`.
Clip makeClip(const std::vector<float>& times, float period, const std::vector<Value>& rotations,
              const std::vector<Value>& translations, const std::vector<Value>& scales,
              const std::vector<float>& channel) {
  Clip clip;
  Animation& a = clip.animation;
  a.samplePeriod = period;
  // The end time is the span between the first and last key, not the last key's own time.
  a.endTime = times.back() - times.front();
  a.numFrames = static_cast<uint32_t>(times.size());
  a.jointAnimations.resize(1);
  // This hash and the channel's 22 below equal those in bindSkeleton, which ties the clip's tracks
  // to the skeleton's. Tests change them in the base to make a track missing.
  a.jointAnimations[0].jointNameHash = 11;
  a.jointAnimations[0].weight = 1.0f;
  a.userChannelAnimations.resize(1);
  a.userChannelAnimations[0].channelNameHash = 22;
  a.userChannelAnimations[0].weight = 1.0f;
  for (size_t i = 0; i < times.size(); ++i) {
    if (!rotations.empty()) a.jointAnimations[0].rotationKeys.push_back(key(times[i], rotations[i]));
    if (!translations.empty()) a.jointAnimations[0].translationKeys.push_back(key(times[i], translations[i]));
    if (!scales.empty()) a.jointAnimations[0].scaleKeys.push_back(key(times[i], scales[i]));
    if (!channel.empty()) a.userChannelAnimations[0].keys.push_back(key(times[i], {channel[i], 0, 0, 0}));
  }
  return clip;
}

// The y translation of 5 and x scale of 2 differ from the identity pose, so a result shows whether
// the bind pose was really used as the base.
Skeleton bindSkeleton() {
  Skeleton skeleton;
  skeleton.numJoints = 1;
  skeleton.parentIndices = {-1};
  skeleton.basePose.resize(1);
  skeleton.basePose[0].translation[1] = 5.0f;
  skeleton.basePose[0].scale[0] = 2.0f;
  skeleton.scaleCompensate = {false};
  skeleton.jointNameHashes = {11};
  skeleton.numUserChannels = 1;
  skeleton.userChannels.resize(1);
  skeleton.userChannels[0].channelNameHash = 22;
  return skeleton;
}

TEST(BuildAdditiveAnimation, SelfAdditiveStartsFromIdentity) {
  const float h = std::sqrt(0.5f);
  Clip clip = makeClip({0.0f, 0.5f}, 0.5f, {{0, h, 0, h}, {0, 1, 0, 0}}, {{1, 2, 3, 1}, {2, 2, 3, 1}},
                       {{2, 2, 2, 1}, {4, 1, 2, 1}}, {0.25f, 1.0f});
  // The clip is its own base, and with the last argument true every key is measured from the first
  // pose. Measured against the base at its own time, the second key would come out as no change
  // too.
  Animation additive = buildAdditiveAnimation(clip.animation, clip.animation, bindSkeleton(), true);
  const JointAnimation& joint = additive.jointAnimations[0];
  expectNear(valueOf(joint.rotationKeys[0]), {0, 0, 0, 1});
  // From a quarter turn to a half turn about y leaves a quarter turn.
  expectNear(valueOf(joint.rotationKeys[1]), {0, h, 0, h});
  EXPECT_EQ(valueOf(joint.translationKeys[0]), (Value{0, 0, 0, 0}));
  EXPECT_EQ(valueOf(joint.translationKeys[1]), (Value{1, 0, 0, 0}));
  EXPECT_EQ(valueOf(joint.scaleKeys[0]), (Value{1, 1, 1, 1}));
  // Scales are divided, not subtracted: 4 / 2 = 2 and 1 / 2 = 0.5, and an unchanged scale is 1.
  EXPECT_EQ(valueOf(joint.scaleKeys[1]), (Value{2, 0.5f, 1, 1}));
  EXPECT_EQ(valueOf(additive.userChannelAnimations[0].keys[1]), (Value{0.75f, 0, 0, 0}));
  EXPECT_EQ(additive.numFrames, clip.animation.numFrames);
  EXPECT_EQ(joint.rotationKeys[1].time, 0.5f);
}

// The base ends at 0.5 with x = 1, and that value is held for later keys: 3 - 1 = 2 at 1.0 and 5 -
// 1 = 4 at 2.0. The end time comes from the animation, not from the shorter base.
TEST(BuildAdditiveAnimation, KeysAfterAShorterBaseUseItsLastPose) {
  Clip base = makeClip({0.0f, 0.5f}, 0.5f, {}, {{0, 0, 0, 1}, {1, 0, 0, 1}}, {}, {});
  Clip animation = makeClip({0.0f, 0.5f, 1.0f, 2.0f}, 0.5f, {},
                            {{0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, {5, 0, 0, 1}}, {}, {});
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  std::vector<float> x;
  for (const AnimationKey& k : additive.jointAnimations[0].translationKeys) x.push_back(k.value[0]);
  EXPECT_EQ(x, (std::vector<float>{0, 0, 2, 4}));
  EXPECT_EQ(additive.endTime, 2.0f);
}

// The animation is the base sampled twice as densely, so every difference must be zero. At 0.25,
// extending the base's last segment backwards would give -0.5 and leave a false offset of 0.5.
TEST(BuildAdditiveAnimation, CoarseBaseIsInterpolatedNotExtrapolated) {
  Clip base = makeClip({0.0f, 0.5f, 1.0f}, 0.5f, {}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}}, {}, {});
  Clip animation = makeClip({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 0.25f, {},
                            {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0, 0, 1}, {1, 0, 0, 1}}, {}, {});
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  for (const AnimationKey& k : additive.jointAnimations[0].translationKeys)
    EXPECT_EQ(valueOf(k), (Value{0, 0, 0, 0})) << "at " << k.time;
}

TEST(BuildAdditiveAnimation, EmptyBaseListsFallBackToTheBindPose) {
  // The joint exists in the base but was not in its scene: no keys.
  Clip base = makeClip({0.0f}, 0.5f, {}, {}, {}, {});
  base.joint().weight = 0.0f;
  Clip animation = makeClip({0.0f}, 0.5f, {{0, 0, 0, 1}}, {{1, 7, 0, 1}}, {{4, 1, 1, 1}}, {0.5f});
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  const JointAnimation& joint = additive.jointAnimations[0];
  // The result keeps the animation's weight; the base's zero weight does not carry over while the
  // joint is found in it.
  EXPECT_EQ(joint.weight, 1.0f);
  EXPECT_EQ(valueOf(joint.rotationKeys[0]), (Value{0, 0, 0, 1}));
  // The bind pose supplies the base here: y is 7 - 5 = 2, and the x scale below is 4 / 2 = 2.
  EXPECT_EQ(valueOf(joint.translationKeys[0]), (Value{1, 2, 0, 0}));
  EXPECT_EQ(valueOf(joint.scaleKeys[0]), (Value{2, 1, 1, 1}));
  // A user channel without base keys keeps its values.
  EXPECT_EQ(valueOf(additive.userChannelAnimations[0].keys[0]), (Value{0.5f, 0, 0, 0}));
}

// Tracks are paired by name hash, not by position: both clips have their track at index 0, yet 99
// and 98 match nothing. The keys then stay as they were, down to the fourth component of 1, and
// weight zero marks the track as having no difference.
TEST(BuildAdditiveAnimation, TracksMissingFromTheBaseGetWeightZero) {
  Clip base = makeClip({0.0f}, 0.5f, {}, {{0, 0, 0, 1}}, {}, {0.0f});
  base.joint().jointNameHash = 99;
  base.animation.userChannelAnimations[0].channelNameHash = 98;
  Clip animation = makeClip({0.0f}, 0.5f, {}, {{1, 0, 0, 1}}, {}, {0.5f});
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  EXPECT_EQ(additive.jointAnimations[0].weight, 0.0f);
  EXPECT_EQ(valueOf(additive.jointAnimations[0].translationKeys[0]), (Value{1, 0, 0, 1}));
  EXPECT_EQ(additive.userChannelAnimations[0].weight, 0.0f);
  EXPECT_EQ(valueOf(additive.userChannelAnimations[0].keys[0]), (Value{0.5f, 0, 0, 0}));
}

// Dividing 0 by 0 would give NaN; 1 stands for no change instead. The y component, 3 / 2 = 1.5,
// shows that ordinary components still divide.
TEST(BuildAdditiveAnimation, ZeroOverZeroBaseScaleIsOne) {
  Clip base = makeClip({0.0f}, 0.5f, {}, {}, {{0, 2, 0, 1}}, {});
  Clip animation = makeClip({0.0f}, 0.5f, {}, {}, {{0, 3, 0, 1}}, {});
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  EXPECT_EQ(valueOf(additive.jointAnimations[0].scaleKeys[0]), (Value{1, 1.5f, 1, 1}));
}

// No factor turns a scale of 0 into 0.5, so the build must throw rather than store an infinite
// scale.
TEST(BuildAdditiveAnimation, ZeroBaseScaleUnderANonZeroScaleFails) {
  Clip base = makeClip({0.0f}, 0.5f, {}, {}, {{1, 0, 1, 1}}, {});
  Clip animation = makeClip({0.0f}, 0.5f, {}, {}, {{1, 0.5f, 1, 1}}, {});
  ZentTest::CapturedMessages messages;
  try {
    buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "animation(621)");
  }
  EXPECT_NE(messages.err().find("no finite additive scale"), std::string::npos) << messages.err();
}

// A delta is expected only when both clips have one; a delta on one side alone is dropped, even if
// it is the animation's.
struct LocomotionCase {
  const char* name;
  bool baseHasDelta;
  bool animationHasDelta;
  bool expectDelta;
};

class AdditiveLocomotion : public testing::TestWithParam<LocomotionCase> {};

TEST_P(AdditiveLocomotion, DeltaIsRelativeToTheBase) {
  const LocomotionCase& c = GetParam();
  const float h = std::sqrt(0.5f);
  Clip base = makeClip({0.0f}, 0.5f, {}, {}, {}, {});
  base.animation.hasLocomotionDelta = c.baseHasDelta;
  if (c.baseHasDelta) {
    // A quarter turn about y. The animation's rotation below is a half turn about the same axis.
    Value rotation{0, h, 0, h}, translation{2, 0, 1, 0};
    std::copy(rotation.begin(), rotation.end(), base.animation.locomotionDeltaRotation);
    std::copy(translation.begin(), translation.end(), base.animation.locomotionDeltaTranslation);
  }
  Clip animation = makeClip({0.0f}, 0.5f, {}, {}, {}, {});
  animation.animation.hasLocomotionDelta = c.animationHasDelta;
  if (c.animationHasDelta) {
    Value rotation{0, 1, 0, 0}, translation{5, 0, 1, 0};
    std::copy(rotation.begin(), rotation.end(), animation.animation.locomotionDeltaRotation);
    std::copy(translation.begin(), translation.end(), animation.animation.locomotionDeltaTranslation);
  }
  Animation additive = buildAdditiveAnimation(base.animation, animation.animation, bindSkeleton(), false);
  EXPECT_EQ(additive.hasLocomotionDelta, c.expectDelta);
  if (c.expectDelta) {
    // Half a turn after a quarter turn: a quarter turn more.
    expectNear({additive.locomotionDeltaRotation[0], additive.locomotionDeltaRotation[1],
                additive.locomotionDeltaRotation[2], additive.locomotionDeltaRotation[3]},
               {0, h, 0, h});
    // The translation is a plain difference, (5, 0, 1) - (2, 0, 1) = (3, 0, 0), and is not turned
    // by the base's rotation, which would move it onto the z axis.
    EXPECT_EQ(Value(std::to_array(additive.locomotionDeltaTranslation)), (Value{3, 0, 0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AdditiveLocomotion,
                         testing::Values(LocomotionCase{"Both", true, true, true},
                                         LocomotionCase{"AnimationWithoutSamples", true, false, false},
                                         LocomotionCase{"BaseWithout", false, true, false},
                                         LocomotionCase{"Neither", false, false, false}),
                         [](const testing::TestParamInfo<LocomotionCase>& info) {
                           // GoogleTest appends this to the test's name, so case names must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
