// Key preparation and reduction: which keys survive, which tracks are emptied
// or collapsed, and the half-turn warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "libzentanimtool/animation/key_reduction.h"
#include "support/reference_key_reduction.h"
#include "support/test_support.h"
#include "support/animation_scene.h"

using namespace Zent::Tools;

namespace {

constexpr float PERIOD = 1.0f / 30.0f;
constexpr float TOLERANCE = 0.001f;

// One key per sample i = 0 .. count - 1 with the value valueAt(i).
std::vector<AnimationKey> sampled(size_t count, const std::function<std::vector<float>(size_t)>& valueAt) {
  std::vector<AnimationKey> keys(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i].time = static_cast<float>(i) * PERIOD;
    const std::vector<float> value = valueAt(i);
    for (size_t c = 0; c < 4; ++c) keys[i].value[c] = value[c];
  }
  return keys;
}

std::vector<AnimationKey> constantKeys(size_t count, std::vector<float> value) {
  return sampled(count, [&](size_t) { return value; });
}

std::vector<float> keptSamples(const std::vector<AnimationKey>& keys) {
  std::vector<float> samples;
  for (const AnimationKey& key : keys) samples.push_back(std::round(key.time / PERIOD));
  return samples;
}

// A found animation of numJoints joints and numUserChannels channels, bound
// to a skeleton with the identity base pose.
using Scene = ZentTest::BoundClip;

}  // namespace

TEST(KeyReduction, ReducesSmoothAndSteppedTracksToTheirCorners) {
  const float halfTurnRate = 3.14159265f / 2.0f / 30.0f;  // 90 degrees over 30 steps
  struct Case {
    const char* name;
    bool rotation;
    std::function<std::vector<float>(size_t)> valueAt;
    std::vector<float> expectedSamples;
  } cases[] = {
      {"translation at constant speed", false,
       [](size_t i) { return std::vector<float>{2.0f * (static_cast<float>(i) * PERIOD), 0, 0, 1}; }, {0, 30}},
      {"rotation at constant angular speed", true,
       [&](size_t i) {
         const float half = static_cast<float>(i) * halfTurnRate * 0.5f;
         return std::vector<float>{0, 0, std::sin(half), std::cos(half)};
       },
       {0, 30}},
      {"translation step", false,
       [](size_t i) { return std::vector<float>{i < 15 ? 0.0f : 1.0f, 0, 0, 1}; }, {0, 14, 15, 30}},
  };
  for (const Case& c : cases) {
    std::vector<AnimationKey> keys = sampled(31, c.valueAt);
    const std::vector<AnimationKey> original = keys;
    reduceKeyList(keys, TOLERANCE, c.rotation);
    EXPECT_EQ(keptSamples(keys), c.expectedSamples) << c.name;
    for (const AnimationKey& key : keys) {
      const AnimationKey& source = original[static_cast<size_t>(std::round(key.time / PERIOD))];
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(key.value[k], source.value[k]) << c.name;
    }
  }
}

TEST(KeyReduction, TwoKeysCollapseOnlyWithinTolerance) {
  struct Case {
    float second;
    size_t expectedKeys;
  } cases[] = {{0.0005f, 1}, {0.002f, 2}};
  for (bool rotation : {false, true}) {
    for (const Case& c : cases) {
      std::vector<AnimationKey> keys(2);
      keys[1].time = PERIOD;
      keys[0].value[3] = keys[1].value[3] = 1.0f;
      keys[1].value[0] = c.second;
      reduceKeyList(keys, TOLERANCE, rotation);
      EXPECT_EQ(keys.size(), c.expectedKeys) << c.second << " rotation " << rotation;
    }
  }
}

TEST(KeyReduction, EmptyAndSingleKeyListsStayAsTheyAre) {
  std::vector<AnimationKey> none;
  reduceKeyList(none, TOLERANCE, false);
  EXPECT_TRUE(none.empty());
  std::vector<AnimationKey> one = constantKeys(1, {5, 0, 0, 1});
  reduceKeyList(one, TOLERANCE, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].value[0], 5.0f);
}

TEST(KeyReduction, BindPoseRemovalTreatsNegatedQuaternionsAsEqual) {
  Scene scene(2);
  const float rotation[4] = {0.0f, 0.6f, 0.0f, 0.8f};
  for (JointTransform& pose : scene.skeleton.basePose) std::copy(rotation, rotation + 4, pose.rotation);
  // Joint 0 is the base pose with every sign flipped; joint 1 leaves it at the last key.
  scene.animation.jointAnimations[0].rotationKeys = constantKeys(31, {-0.0f, -0.6f, -0.0f, -0.8f});
  scene.animation.jointAnimations[1].rotationKeys = constantKeys(31, {0.0f, 0.6f, 0.0f, 0.8f});
  scene.animation.jointAnimations[1].rotationKeys.back().value[1] = 0.61f;
  removeBindPoseTracks(scene.animation, scene.skeleton, TOLERANCE);
  EXPECT_TRUE(scene.animation.jointAnimations[0].rotationKeys.empty());
  EXPECT_EQ(scene.animation.jointAnimations[1].rotationKeys.size(), 31u);
}

TEST(KeyReduction, BindPoseRemovalOfTranslationsScalesAndUserChannels) {
  Scene scene(1, 2);
  scene.animation.jointAnimations[0].translationKeys = constantKeys(5, {0, 0, 0, 1});
  scene.animation.jointAnimations[0].scaleKeys = constantKeys(5, {1, 1, 1.0005f, 1});
  scene.animation.userChannelAnimations[0].keys = constantKeys(5, {0, 0, 0, 0});
  scene.animation.userChannelAnimations[1].keys = constantKeys(5, {0.5f, 0, 0, 0});
  removeBindPoseTracks(scene.animation, scene.skeleton, TOLERANCE);
  EXPECT_TRUE(scene.animation.jointAnimations[0].translationKeys.empty());
  EXPECT_TRUE(scene.animation.jointAnimations[0].scaleKeys.empty());
  EXPECT_TRUE(scene.animation.userChannelAnimations[0].keys.empty());
  EXPECT_EQ(scene.animation.userChannelAnimations[1].keys.size(), 5u);

  collapseConstantTracks(scene.animation, TOLERANCE);
  ASSERT_EQ(scene.animation.userChannelAnimations[1].keys.size(), 1u);
  EXPECT_EQ(scene.animation.userChannelAnimations[1].keys[0].value[0], 0.5f);
}

TEST(KeyReduction, AdditiveTranslationsAreNeverTheBindPose) {
  // Additive translations carry w = 0 against the base pose's w = 1.
  Scene scene(1);
  scene.animation.jointAnimations[0].translationKeys = constantKeys(5, {0, 0, 0, 0});
  removeBindPoseTracks(scene.animation, scene.skeleton, 0.999f);
  EXPECT_EQ(scene.animation.jointAnimations[0].translationKeys.size(), 5u);
}

TEST(KeyReduction, ConstantDetectionKeepsTheFirstKeyOfTracksWithinTolerance) {
  Scene scene(1);
  JointAnimation& joint = scene.animation.jointAnimations[0];
  joint.rotationKeys = constantKeys(4, {0, 0, 0, 1});
  joint.rotationKeys[2].value[3] = -1.0f;  // the same rotation
  joint.translationKeys = constantKeys(4, {1, 2, 3, 1});
  joint.translationKeys[3].value[2] = 3.0009f;
  joint.scaleKeys = constantKeys(4, {1, 1, 1, 1});
  joint.scaleKeys[1].value[0] = 1.01f;
  collapseConstantTracks(scene.animation, TOLERANCE);
  EXPECT_EQ(joint.rotationKeys.size(), 1u);
  ASSERT_EQ(joint.translationKeys.size(), 1u);
  EXPECT_EQ(joint.translationKeys[0].value[2], 3.0f);
  EXPECT_EQ(joint.scaleKeys.size(), 4u);
}

TEST(KeyReduction, WeightFilterEmptiesTracksLighterThanOneWeightStep) {
  Scene scene(3, 2);
  const float weights[3] = {0.0f, 0.0039f, 1.0f / 255.0f};
  for (size_t i = 0; i < 3; ++i) {
    JointAnimation& joint = scene.animation.jointAnimations[i];
    joint.weight = weights[i];
    joint.rotationKeys = joint.translationKeys = joint.scaleKeys = constantKeys(3, {0, 0, 0, 1});
  }
  scene.animation.userChannelAnimations[0].weight = 0.0f;
  scene.animation.userChannelAnimations[1].weight = 0.5f;
  for (UserChannelAnimation& channel : scene.animation.userChannelAnimations) channel.keys = constantKeys(3, {1, 0, 0, 0});

  removeLightTracks(scene.animation);
  for (size_t i = 0; i < 3; ++i) {
    const JointAnimation& joint = scene.animation.jointAnimations[i];
    const size_t expected = i < 2 ? 0 : 3;
    EXPECT_EQ(joint.rotationKeys.size(), expected) << i;
    EXPECT_EQ(joint.translationKeys.size(), expected) << i;
    EXPECT_EQ(joint.scaleKeys.size(), expected) << i;
  }
  EXPECT_TRUE(scene.animation.userChannelAnimations[0].keys.empty());
  EXPECT_EQ(scene.animation.userChannelAnimations[1].keys.size(), 3u);
}

TEST(KeyReduction, ReduceKeysTreatsEveryListOfTheAnimation) {
  Scene scene(1, 1);
  const auto ramp = [](size_t i) { return std::vector<float>{static_cast<float>(i), 0, 0, 1}; };
  scene.animation.jointAnimations[0].translationKeys = sampled(10, ramp);
  scene.animation.jointAnimations[0].scaleKeys = sampled(10, ramp);
  scene.animation.jointAnimations[0].rotationKeys = constantKeys(10, {0, 0, 0, 1});
  scene.animation.userChannelAnimations[0].keys = sampled(10, ramp);
  reduceKeys(scene.animation, TOLERANCE);
  EXPECT_EQ(scene.animation.jointAnimations[0].translationKeys.size(), 2u);
  EXPECT_EQ(scene.animation.jointAnimations[0].scaleKeys.size(), 2u);
  EXPECT_EQ(scene.animation.jointAnimations[0].rotationKeys.size(), 1u);
  EXPECT_EQ(scene.animation.userChannelAnimations[0].keys.size(), 2u);
}

TEST(KeyReduction, WarnsOnceAboutTheFirstHalfTurn) {
  Scene scene(3);
  scene.animation.jointAnimations[0].rotationKeys = constantKeys(3, {0, 0, 0, 1});
  for (size_t joint : {1, 2}) {
    std::vector<AnimationKey>& keys = scene.animation.jointAnimations[joint].rotationKeys;
    keys = constantKeys(4, {0, 0, 0, 1});
    keys[2].value[3] = 0.0f;
    keys[2].value[0] = 1.0f;  // half a turn from its neighbours
  }
  ZentTest::CapturedMessages messages;
  warnHalfTurnRotations(scene.animation, TOLERANCE);
  EXPECT_EQ(messages.out(), "Warning: consecutive rotation keys are 180 degrees apart (joint 1, keys 1 & 2)\n");
  EXPECT_EQ(scene.animation.jointAnimations[1].rotationKeys.size(), 4u);
  EXPECT_EQ(scene.animation.jointAnimations[1].rotationKeys[2].value[0], 1.0f);
}

namespace {

// A small deterministic generator, so that every run sees the same lists.
struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  float uniform(float low, float high) { return low + (high - low) * static_cast<float>(next() >> 8) / 16777216.0f; }
  bool chance(uint32_t percent) { return next() % 100 < percent; }
};

bool sameKeys(const std::vector<AnimationKey>& a, const std::vector<AnimationKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].time, &b[i].time, sizeof(float)) != 0) return false;
    if (std::memcmp(a[i].value, b[i].value, sizeof(a[i].value)) != 0) return false;
    if (a[i].flags != b[i].flags) return false;
  }
  return true;
}

void normalise(float q[4]) {
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

// Lists of the shapes where a shortcut could go wrong: nearly still tracks,
// slow drifts, lines with noise of about the tolerance (many verdicts decided
// by an ulp), points placed exactly one tolerance off a line, large values,
// hold flags, sign flips, fast turns and uneven, repeated or tiny time steps.
std::vector<AnimationKey> randomList(Random& random, bool rotation, float tolerance) {
  const size_t count = 2 + random.next() % 400;
  const uint32_t shape = random.next() % 6;
  const float magnitude = random.chance(15) ? random.uniform(100.0f, 5000.0f) : random.uniform(0.0f, 2.0f);
  float base[4], slope[4];
  for (int c = 0; c < 4; ++c) {
    base[c] = random.uniform(-magnitude, magnitude);
    slope[c] = shape == 0 ? 0.0f : random.uniform(-1.0f, 1.0f) * (shape == 4 ? 3.0f : 0.05f);
  }
  const float noise = shape == 2 ? tolerance * random.uniform(0.5f, 1.2f) : tolerance * random.uniform(0.0f, 0.3f);
  std::vector<AnimationKey> keys(count);
  float time = 0;
  for (size_t i = 0; i < count; ++i) {
    AnimationKey& key = keys[i];
    key.time = time;
    const uint32_t step = random.next() % 100;
    time += step < 90 ? 1.0f / 120.0f : step < 96 ? random.uniform(0.0f, 0.1f) : step < 98 ? 0.0f : 1e-7f;
    for (int c = 0; c < 4; ++c) {
      float v = base[c] + slope[c] * key.time;
      if (shape == 3) {
        v += (random.chance(50) ? tolerance : -tolerance);  // one tolerance off the line
      } else if (shape == 5) {
        v += std::sin(key.time * random.uniform(0.5f, 2.0f)) * tolerance * 4.0f;
      } else {
        v += random.uniform(-noise, noise);
      }
      key.value[c] = v;
    }
    if (random.chance(3)) key.flags = KEY_FLAG_HOLD;
  }
  if (rotation) {
    for (AnimationKey& key : keys) {
      for (int c = 0; c < 4; ++c) key.value[c] = key.value[c] / (magnitude + 1.0f) + (c == 3 ? 1.0f : 0.0f);
      normalise(key.value);
      if (random.chance(2)) {
        for (float& c : key.value) c = -c;  // the same rotation
      }
    }
  }
  return keys;
}

}  // namespace

TEST(KeyReduction, KeepsTheKeysOfTheStraightforwardScanOnRandomLists) {
  Random random{20261214};
  const float tolerances[] = {0.001f, 0.0001f, 0.01f, 1e-7f, 0.0f, -0.001f, 0.5f};
  size_t lists = 0;
  for (float tolerance : tolerances) {
    for (bool rotation : {false, true}) {
      for (int i = 0; i < 150; ++i) {
        const std::vector<AnimationKey> keys = randomList(random, rotation, tolerance == 0.0f ? 0.001f : std::fabs(tolerance));
        std::vector<AnimationKey> reduced = keys;
        reduceKeyList(reduced, tolerance, rotation);
        const std::vector<AnimationKey> expected = ZentTest::referenceReduceKeyList(keys, tolerance, rotation);
        ASSERT_TRUE(sameKeys(reduced, expected))
            << "tolerance " << tolerance << " rotation " << rotation << " list " << i << ": " << reduced.size()
            << " keys instead of " << expected.size();
        ++lists;
      }
    }
  }
  EXPECT_EQ(lists, 2100u);
}

TEST(KeyReduction, KeepsTheKeysOfTheStraightforwardScanOnLongStillTracks) {
  // Long nearly still tracks are where the shortcut does its work: thousands
  // of keys between two kept ones, with a small wobble and one slow drift.
  Random random{7};
  for (bool rotation : {false, true}) {
    for (float wobble : {0.0f, 0.0002f, 0.0009f}) {
      std::vector<AnimationKey> keys(3000);
      for (size_t i = 0; i < keys.size(); ++i) {
        AnimationKey& key = keys[i];
        key.time = static_cast<float>(i) / 120.0f;
        const float drift = i < 1500 ? 0.0f : 0.00002f * static_cast<float>(i - 1500);
        key.value[0] = 0.1f + drift + random.uniform(-wobble, wobble) * 0.5f;
        key.value[1] = -0.2f + random.uniform(-wobble, wobble) * 0.5f;
        key.value[2] = 0.05f;
        key.value[3] = 0.97f;
        if (rotation) normalise(key.value);
      }
      std::vector<AnimationKey> reduced = keys;
      reduceKeyList(reduced, TOLERANCE, rotation);
      EXPECT_TRUE(sameKeys(reduced, ZentTest::referenceReduceKeyList(keys, TOLERANCE, rotation)))
          << "rotation " << rotation << " wobble " << wobble;
    }
  }
}
