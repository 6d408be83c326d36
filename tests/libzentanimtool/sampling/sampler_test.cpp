// The sampler against the decoder and the key interpolations: exact keys at
// key times, the interpolations between them, the bind pose, held keys,
// model-space transforms and additive clips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/sampling/clip_builder.h"
#include "tests/libzentanimtool/sampling/sampler_test_scene.h"
#include "zentanim/sampler.h"
#include "libzentanimtool/extract/additive_animation.h"

namespace {

using namespace SamplerTest;
using Zent::Sampling::Float4;
using Zent::Sampling::Pose;

bool sameBits(const Float4& a, const float b[4]) { return std::memcmp(a.data(), b, 16) == 0; }

// A three-joint clip with motion in every kind: joint 0 turns about Z and
// moves along a curve, joint 1 turns about a tilted axis and grows, joint 2
// never moves (bind pose); one user channel rises and falls.
struct MovingScene {
  Skeleton skeleton = makeSkeleton({-1, 0, 1}, 1);
  Animation animation = emptyAnimation(skeleton, 31, 1.0f / 30.0f);
  MovingScene() {
    for (uint32_t f = 0; f < 31; ++f) {
      const float t = static_cast<float>(f) / 30.0f;
      const double s = static_cast<double>(f) / 30.0;
      auto& j0 = animation.jointAnimations[0];
      j0.rotationKeys.push_back(turnZ(t, 120.0 * s * s));
      j0.translationKeys.push_back(key(t, static_cast<float>(std::sin(3 * s)), 0.5f, static_cast<float>(s * s), 1));
      j0.scaleKeys.push_back(key(t, 1, 1, 1, 1));
      const double half = 0.8 * std::sin(2 * s);
      const float c = static_cast<float>(std::cos(half)), n = static_cast<float>(std::sin(half) / std::sqrt(3.0));
      auto& j1 = animation.jointAnimations[1];
      j1.rotationKeys.push_back(key(t, n, n, -n, c));
      j1.translationKeys.push_back(key(t, 2, 0, 0, 1));
      j1.scaleKeys.push_back(key(t, static_cast<float>(1 + s), 1, static_cast<float>(1 + 0.5 * s), 1));
      animation.userChannelAnimations[0].keys.push_back(key(t, static_cast<float>(std::sin(5 * s)), 0, 0, 0));
    }
  }
};

struct Loaded {
  Zent::Sampling::Skeleton skeleton;
  Zent::Sampling::Clip clip;
  Animation decoded;  // the decoder's keys, independently of the sampler
};

Loaded load(const Animation& animation, const Skeleton& skeleton, const CompileOptions& options) {
  const std::vector<uint8_t> skeletonFile = skeletonBytes(skeleton);
  const std::vector<uint8_t> animationFile = animationBytes(animation, skeleton, options);
  Loaded loaded;
  Zent::Sampling::SkeletonResult s = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
  EXPECT_TRUE(s.ok()) << s.error;
  Zent::Sampling::ClipResult c = Zent::Sampling::loadClip(animationFile.data(), animationFile.size(), s.skeleton);
  EXPECT_TRUE(c.ok()) << c.error;
  loaded.skeleton = s.skeleton;
  loaded.clip = c.clip;
  Zent::Tools::LoadedAnimation image;
  Zent::Tools::readAnimationBinary(animationFile.data(), animationFile.size(), skeleton, image);
  Zent::Tools::decodeAnimation(image, skeleton, loaded.decoded);
  return loaded;
}

struct Encoding {
  const char* name;
  CompileOptions options;
};

const Encoding ENCODINGS[] = {
    {"raw, every key", {Zent::Tools::COMPRESSION_TYPE_NONE, Zent::Tools::COMPRESSION_TYPE_NONE, 0.001f, false, 0.0f}},
    {"smallest-3, reduced", {Zent::Tools::COMPRESSION_TYPE_SMALLEST_3, Zent::Tools::COMPRESSION_TYPE_NONE, 0.001f, true, 0.001f}},
    {"bit-packed, reduced", {Zent::Tools::COMPRESSION_TYPE_BITPACKED, Zent::Tools::COMPRESSION_TYPE_BITPACKED, 0.001f, true, 0.01f}},
};

TEST(SamplerAgainstDecoder, KeyTimesGiveTheDecodedKeysAndBetweenKeysTheInterpolations) {
  const MovingScene scene;
  for (const Encoding& encoding : ENCODINGS) {
    SCOPED_TRACE(encoding.name);
    const Loaded loaded = load(scene.animation, scene.skeleton, encoding.options);
    Pose pose;
    size_t keysSeen = 0;
    size_t segmentsSeen = 0;
    for (size_t j = 0; j < 3; ++j) {
      const auto& track = loaded.decoded.jointAnimations[j];
      using List = std::vector<AnimationKey>;
      const std::pair<const List*, int> lists[] = {
          {&track.rotationKeys, 0}, {&track.translationKeys, 1}, {&track.scaleKeys, 2}};
      for (const auto& list : lists) {
        const List* keys = list.first;
        const int kind = list.second;
        auto valueOf = [&](const Pose& p) -> const Float4& {
          return kind == 0 ? p.joints[j].rotation : kind == 1 ? p.joints[j].translation : p.joints[j].scale;
        };
        for (size_t k = 0; k < keys->size(); ++k) {
          const AnimationKey& a = (*keys)[k];
          Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, a.time, pose);
          EXPECT_TRUE(sameBits(valueOf(pose), a.value)) << "joint " << j << " kind " << kind << " key " << k;
          ++keysSeen;
          if (k + 1 == keys->size()) continue;
          const AnimationKey& b = (*keys)[k + 1];
          for (float fraction : {0.25f, 0.5f, 0.8125f}) {
            const float t = a.time + (b.time - a.time) * fraction;
            if (!(t > a.time && t < b.time)) continue;
            const float u = (t - a.time) / (b.time - a.time);
            float expected[4];
            if (kind == 0)
              Zent::Tools::interpolateRotation(a, b, u, expected);
            else
              Zent::Tools::interpolateLinear(a, b, u, expected);
            Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, t, pose);
            EXPECT_TRUE(sameBits(valueOf(pose), expected)) << "joint " << j << " kind " << kind << " t " << t;
            ++segmentsSeen;
          }
        }
      }
    }
    // Joint 2 never moves: its channels are not stored and read as the bind pose.
    EXPECT_TRUE(loaded.decoded.jointAnimations[2].rotationKeys.empty());
    Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, 0.37f, pose);
    EXPECT_EQ(pose.joints[2].translation, (Float4{3.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(pose.joints[2].rotation, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_GT(keysSeen, 6u);
    EXPECT_GT(segmentsSeen, 3u);
  }
}

TEST(SamplerAgainstDecoder, ConstantChannelsAndTimesOutsideTheKeys) {
  MovingScene scene;
  for (AnimationKey& k : scene.animation.jointAnimations[1].translationKeys) k.value[1] = 0.75f;
  const Loaded loaded = load(scene.animation, scene.skeleton, ENCODINGS[1].options);
  ASSERT_EQ(loaded.decoded.jointAnimations[1].translationKeys.size(), 1u);  // constant
  Pose pose;
  for (float t : {-1.0f, 0.0f, 0.4f, 1.0f, 7.0f}) {
    Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, t, pose);
    EXPECT_EQ(pose.joints[1].translation, (Float4{2.0f, 0.75f, 0.0f, 1.0f})) << t;
  }
  const auto& rotations = loaded.decoded.jointAnimations[0].rotationKeys;
  Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, -0.5f, pose);
  EXPECT_TRUE(sameBits(pose.joints[0].rotation, rotations.front().value));
  Zent::Sampling::samplePose(loaded.clip, loaded.skeleton, 3.0f, pose);
  EXPECT_TRUE(sameBits(pose.joints[0].rotation, rotations.back().value));
  EXPECT_EQ(pose.userValues.size(), 1u);
}

// A held key (one followed by a second key at the same time, as the decoder
// marks a jump) keeps its value until the next key's time; at that time the
// later key counts.
TEST(SamplerHeldKeys, HoldUntilTheNextKeyThenContinueFromIt) {
  Animation animation;
  animation.samplePeriod = 1.0f;
  animation.numFrames = 4;
  animation.endTime = 3.0f;
  animation.jointAnimations.resize(1);
  animation.jointAnimations[0].translationKeys = {key(0, 0, 0, 0, 1), key(1, 1, 0, 0, 1, Zent::Tools::KEY_FLAG_HOLD),
                                                  key(1, 5, 0, 0, 1), key(3, 7, 0, 0, 1)};
  // Keys a thousandth of a second apart: the held value stays up to the second.
  animation.jointAnimations[0].scaleKeys = {key(0, 1, 1, 1, 1), key(1, 2, 2, 2, 1, Zent::Tools::KEY_FLAG_HOLD),
                                            key(1.001f, 4, 4, 4, 1), key(3, 4, 4, 4, 1)};
  const Zent::Sampling::Clip clip = Zent::Sampling::buildClip(animation);
  Zent::Sampling::Skeleton skeleton;
  skeleton.parents = {-1};
  skeleton.bindPose.resize(1);
  Zent::Sampling::computeEvaluationOrder(skeleton);
  Pose pose;
  const std::pair<float, float> expected[] = {{0.5f, 0.5f}, {1.0f, 5.0f}, {2.0f, 6.0f}, {3.0f, 7.0f}};
  for (const auto& [t, x] : expected) {
    Zent::Sampling::samplePose(clip, skeleton, t, pose);
    EXPECT_EQ(pose.joints[0].translation[0], x) << t;
  }
  Zent::Sampling::samplePose(clip, skeleton, 1.0005f, pose);
  EXPECT_EQ(pose.joints[0].scale[0], 2.0f);
  Zent::Sampling::samplePose(clip, skeleton, 1.001f, pose);
  EXPECT_EQ(pose.joints[0].scale[0], 4.0f);
  // No keys: the bind pose.
  Zent::Sampling::samplePose(clip, skeleton, 1.0f, pose);
  EXPECT_EQ(pose.joints[0].rotation, (Float4{0, 0, 0, 1}));
}

Zent::Sampling::Skeleton chain(bool compensate) {
  Zent::Sampling::Skeleton skeleton;
  skeleton.parents = {-1, 0};
  skeleton.scaleCompensate = {0, static_cast<uint8_t>(compensate ? 1 : 0)};
  skeleton.bindPose.resize(2);
  Zent::Sampling::computeEvaluationOrder(skeleton);
  return skeleton;
}

// Root at (1, 0, 0) turned 90 degrees about Z and scaled by 2; child one unit
// along its parent's X. The child's origin lands at (1, 2, 0) either way; its
// X axis is 2 long without scale compensation and 1 long with it.
TEST(SamplerModelSpace, HierarchyAndSegmentScaleCompensation) {
  Pose pose;
  pose.joints.resize(2);
  const float h = static_cast<float>(std::sqrt(0.5));
  pose.joints[0].rotation = {0, 0, h, h};
  pose.joints[0].translation = {1, 0, 0, 1};
  pose.joints[0].scale = {2, 2, 2, 1};
  pose.joints[1].translation = {1, 0, 0, 1};
  for (bool compensate : {false, true}) {
    SCOPED_TRACE(compensate);
    std::vector<Zent::Sampling::Matrix4> model;
    Zent::Sampling::modelSpace(chain(compensate), pose, model);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_NEAR(model[1][12], 1.0f, 1e-6);
    EXPECT_NEAR(model[1][13], 2.0f, 1e-6);
    EXPECT_NEAR(model[1][14], 0.0f, 1e-6);
    const float axisLength = std::sqrt(model[1][0] * model[1][0] + model[1][1] * model[1][1] + model[1][2] * model[1][2]);
    EXPECT_NEAR(axisLength, compensate ? 1.0f : 2.0f, 1e-6);
    // The child's X axis points along the root's turned X axis: model +Y.
    EXPECT_NEAR(model[1][1] / axisLength, 1.0f, 1e-6);
  }
}

TEST(SamplerModelSpace, ParentCyclesAndForeignParentsBecomeRoots) {
  Zent::Sampling::Skeleton skeleton;
  skeleton.parents = {2, 0, 1, 7};
  Zent::Sampling::computeEvaluationOrder(skeleton);
  ASSERT_EQ(skeleton.evaluationOrder.size(), 4u);
  EXPECT_EQ(skeleton.parents[3], -1);
  int roots = 0;
  for (size_t j = 0; j < 3; ++j) roots += skeleton.parents[j] == -1 ? 1 : 0;
  EXPECT_EQ(roots, 1);
  // Every joint comes after its parent.
  std::vector<int> position(4);
  for (size_t i = 0; i < 4; ++i) position[skeleton.evaluationOrder[i]] = static_cast<int>(i);
  for (size_t j = 0; j < 4; ++j)
    if (skeleton.parents[j] >= 0) {
      EXPECT_LT(position[skeleton.parents[j]], position[j]);
    }
}

// Applying the compiled differences of an additive animation to the base's
// pose gives the animation back.
TEST(SamplerAdditive, ApplyingTheDifferencesRestoresTheAnimation) {
  MovingScene scene;
  Animation base = emptyAnimation(scene.skeleton, 31, 1.0f / 30.0f);
  for (uint32_t f = 0; f < 31; ++f) {
    const float t = static_cast<float>(f) / 30.0f;
    base.jointAnimations[0].rotationKeys.push_back(turnZ(t, -30.0 * t));
    base.jointAnimations[0].translationKeys.push_back(key(t, 0.25f * t, 1, 0, 1));
    base.jointAnimations[0].scaleKeys.push_back(key(t, 1, 2, 1, 1));
    base.jointAnimations[1].rotationKeys.push_back(turnZ(t, 10.0));
    base.userChannelAnimations[0].keys.push_back(key(t, 0.5f, 0, 0, 0));
  }
  base.jointAnimations[2].weight = 0.0f;
  base.jointAnimations[1].weight = 1.0f;
  const Animation additive = Zent::Extract::buildAdditiveAnimation(base, scene.animation, scene.skeleton, false);
  const Loaded loaded = load(additive, scene.skeleton, ENCODINGS[0].options);
  Pose basePose;
  Pose pose;
  for (uint32_t f = 0; f < 31; ++f) {
    const float t = Zent::Sampling::frameTime(loaded.clip, f);
    basePose.joints.resize(3);
    basePose.userValues = {base.userChannelAnimations[0].keys[f].value[0]};
    for (size_t j = 0; j < 3; ++j) {
      const auto& track = base.jointAnimations[j];
      const auto& rest = scene.skeleton.basePose[j];
      auto pick = [&](const std::vector<AnimationKey>& keys, const float* fallback) {
        const float* v = keys.empty() ? fallback : keys[f].value;
        return Float4{v[0], v[1], v[2], v[3]};
      };
      basePose.joints[j] = {pick(track.rotationKeys, rest.rotation), pick(track.translationKeys, rest.translation),
                            pick(track.scaleKeys, rest.scale)};
    }
    Zent::Sampling::applyAdditive(loaded.clip, t, basePose, pose);
    for (size_t j = 0; j < 2; ++j) {
      const auto& expected = scene.animation.jointAnimations[j];
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pose.joints[j].rotation[i], expected.rotationKeys[f].value[i], 2e-6) << j << " " << f;
        EXPECT_NEAR(pose.joints[j].scale[i], expected.scaleKeys[f].value[i], 2e-6) << j << " " << f;
      }
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pose.joints[j].translation[i], expected.translationKeys[f].value[i], 2e-6) << j << " " << f;
    }
    EXPECT_NEAR(pose.userValues[0], scene.animation.userChannelAnimations[0].keys[f].value[0], 2e-6);
    // Joint 2 has no differences: it keeps the base pose.
    EXPECT_EQ(pose.joints[2].translation, basePose.joints[2].translation);
  }
}

TEST(SamplerLoading, FailuresAreErrorValues) {
  const MovingScene scene;
  const std::vector<uint8_t> animationFile = animationBytes(scene.animation, scene.skeleton);
  const Skeleton other = makeSkeleton({-1, 0}, 1);
  const std::vector<uint8_t> otherFile = skeletonBytes(other);
  Zent::Sampling::SkeletonResult otherSkeleton = Zent::Sampling::loadSkeleton(otherFile.data(), otherFile.size());
  ASSERT_TRUE(otherSkeleton.ok());
  EXPECT_EQ(Zent::Sampling::loadClip(animationFile.data(), animationFile.size(), otherSkeleton.skeleton).error,
            "libzentanimtool_animation(1492)");
  EXPECT_EQ(Zent::Sampling::loadSkeleton(animationFile.data(), animationFile.size()).error,
            "libzentanimtool_skeleton(75)");
  const std::vector<uint8_t> skeletonFile = skeletonBytes(scene.skeleton);
  Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
  ASSERT_TRUE(skeleton.ok());
  for (size_t size : {size_t{0}, size_t{40}, animationFile.size() / 2}) {
    Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(animationFile.data(), size, skeleton.skeleton);
    EXPECT_FALSE(clip.ok()) << size;
  }
}

// A field of the header of a little-endian clip, patched.
template <class T>
void patch(std::vector<uint8_t>& file, size_t offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof value);
}

TEST(SamplerLoading, AFrequencyThatCannotBePlayedIsRefused) {
  const MovingScene scene;
  const std::vector<uint8_t> animationFile = animationBytes(scene.animation, scene.skeleton);
  const std::vector<uint8_t> skeletonFile = skeletonBytes(scene.skeleton);
  const Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
  ASSERT_TRUE(skeleton.ok());
  const size_t frequencyField = Zent::Tools::AnimationLayout::SAMPLE_FREQUENCY.offset;
  // 0 and the subnormals make every time 0, infinite or NaN; so does a
  // frequency whose period is subnormal.
  for (float frequency : {0.0f, -30.0f, 1e-40f, 1e38f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(frequency);
    std::vector<uint8_t> file = animationFile;
    patch(file, frequencyField, frequency);
    EXPECT_EQ(Zent::Sampling::loadClip(file.data(), file.size(), skeleton.skeleton).error, "sampling(10)");
  }
  std::vector<uint8_t> file = animationFile;
  patch(file, frequencyField, 24.0f);
  EXPECT_TRUE(Zent::Sampling::loadClip(file.data(), file.size(), skeleton.skeleton).ok());
}

// The frame table has one row per frame of the header: a patched frame count
// is refused before the table is made.
TEST(SamplerLoading, AFrameCountOtherThanTheFrameSetsCoverIsRefused) {
  const MovingScene scene;  // 31 frames
  const std::vector<uint8_t> animationFile = animationBytes(scene.animation, scene.skeleton);
  const std::vector<uint8_t> skeletonFile = skeletonBytes(scene.skeleton);
  const Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
  ASSERT_TRUE(skeleton.ok());
  const size_t framesField = Zent::Tools::AnimationLayout::NUM_FRAMES.offset;
  for (uint16_t frames : {uint16_t{65535}, uint16_t{32}, uint16_t{29}, uint16_t{1}, uint16_t{0}}) {
    SCOPED_TRACE(frames);
    std::vector<uint8_t> file = animationFile;
    patch(file, framesField, frames);
    EXPECT_EQ(Zent::Sampling::loadClip(file.data(), file.size(), skeleton.skeleton).error, "sampling(11)");
  }
  // The frames covered, and one fewer (the last frame set may carry a held
  // key's trailing frame beyond the last frame).
  for (uint16_t frames : {uint16_t{31}, uint16_t{30}}) {
    std::vector<uint8_t> file = animationFile;
    patch(file, framesField, frames);
    const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(file.data(), file.size(), skeleton.skeleton);
    EXPECT_TRUE(clip.ok()) << clip.error;
    EXPECT_EQ(clip.clip.numFrames, frames);
  }
}

bool samePose(const Pose& a, const Pose& b) {
  return a.joints.size() == b.joints.size() && a.userValues == b.userValues &&
         std::memcmp(a.joints.data(), b.joints.data(), a.joints.size() * sizeof(Zent::Sampling::JointPose)) == 0;
}

// Every float is a time: the infinities lie beyond the keys and NaN is 0.
// The sample period only tells where the key lookup starts, so a clip made
// by hand with a period of 0, infinity or NaN samples to the same poses.
TEST(SamplerTimes, InfiniteAndNaNTimesAndAnyPeriod) {
  const MovingScene scene;
  const Loaded loaded = load(scene.animation, scene.skeleton, ENCODINGS[0].options);
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto poseAt = [&](const Zent::Sampling::Clip& clip, float time) {
    Pose pose;
    Zent::Sampling::samplePose(clip, loaded.skeleton, time, pose);
    return pose;
  };
  EXPECT_TRUE(samePose(poseAt(loaded.clip, nan), poseAt(loaded.clip, 0.0f)));
  EXPECT_TRUE(samePose(poseAt(loaded.clip, infinity), poseAt(loaded.clip, 1e30f)));
  EXPECT_TRUE(samePose(poseAt(loaded.clip, -infinity), poseAt(loaded.clip, -1e30f)));
  // Past the end: the last frame's keys.
  EXPECT_TRUE(samePose(poseAt(loaded.clip, infinity), poseAt(loaded.clip, Zent::Sampling::frameTime(loaded.clip, 30))));
  Pose base = poseAt(loaded.clip, 0.5f);
  Pose atNan;
  Pose atZero;
  Zent::Sampling::applyAdditive(loaded.clip, nan, base, atNan);
  Zent::Sampling::applyAdditive(loaded.clip, 0.0f, base, atZero);
  EXPECT_TRUE(samePose(atNan, atZero));

  for (float period : {0.0f, infinity, nan, -1.0f}) {
    SCOPED_TRACE(period);
    Zent::Sampling::Clip clip = loaded.clip;
    clip.samplePeriod = period;
    for (float time : {infinity, -infinity, nan, 0.5f, 0.0f, 2.0f})
      EXPECT_TRUE(samePose(poseAt(clip, time), poseAt(loaded.clip, time))) << time;
  }
}

}  // namespace
