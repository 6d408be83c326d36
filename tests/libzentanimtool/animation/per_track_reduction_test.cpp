// Key reduction with a tolerance per track, and the reduction that finds a
// segment's end by doubling and halving: every segment it keeps reproduces
// the keys it spans and the midpoints between them, checked here with the
// interpolations written out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/errors.h"
#include "support/test_support.h"

using namespace Zent::Tools;

namespace {

constexpr float PERIOD = 1.0f / 30.0f;

std::vector<AnimationKey> translationKeys(const std::vector<float>& xs) {
  std::vector<AnimationKey> keys(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    keys[i].time = static_cast<float>(i) * PERIOD;
    keys[i].value[0] = xs[i];
    keys[i].value[3] = 1.0f;
  }
  return keys;
}

// A rotation about Z by angle(i) at each sample.
std::vector<AnimationKey> rotationKeys(size_t count, float (*angle)(size_t)) {
  std::vector<AnimationKey> keys(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i].time = static_cast<float>(i) * PERIOD;
    keys[i].value[2] = std::sin(angle(i) * 0.5f);
    keys[i].value[3] = std::cos(angle(i) * 0.5f);
  }
  return keys;
}

// The largest component difference, q and -q alike for rotations.
double difference(const float* a, const double* b, bool rotation) {
  double minus = 0.0, plus = 0.0;
  for (int c = 0; c < 4; ++c) {
    minus = std::max(minus, std::fabs(a[c] - b[c]));
    plus = std::max(plus, std::fabs(a[c] + b[c]));
  }
  return rotation ? std::min(minus, plus) : minus;
}

// Linear interpolation of the values; for rotations along the shorter arc,
// spherical (weights sin((1 - u) t) / sin t and sin(u t) / sin t) unless the
// keys are nearly equal (|dot| of 0.999 or more: weights 1 - u and u), as the
// compiler's rotation interpolation is defined; in double.
void lerp(const AnimationKey& a, const AnimationKey& b, double u, bool rotation, double out[4]) {
  double wa = 1.0 - u, wb = u;
  if (rotation) {
    double dot = 0.0;
    for (int c = 0; c < 4; ++c) dot += static_cast<double>(a.value[c]) * b.value[c];
    const double sign = dot < 0 ? -1.0 : 1.0;
    const double theta = std::acos(std::min(1.0, std::fabs(dot)));
    if (std::fabs(dot) < 0.999) {
      wa = std::sin((1.0 - u) * theta) / std::sin(theta);
      wb = std::sin(u * theta) / std::sin(theta);
    }
    wa *= sign;
  }
  for (int c = 0; c < 4; ++c) out[c] = a.value[c] * wa + b.value[c] * wb;
}

// Every input key (and midpoint) lies within tolerance (plus float slack) of
// the kept segment around it; the first and last keys are kept.
void expectSegmentsReproduce(const std::vector<AnimationKey>& input, const std::vector<AnimationKey>& kept,
                             float tolerance, bool rotation, double slack) {
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.front().time, input.front().time);
  EXPECT_EQ(kept.back().time, input.back().time);
  size_t segment = 0;
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    while (kept[segment + 1].time < input[i].time) ++segment;
    const AnimationKey& a = kept[segment];
    const AnimationKey& b = kept[segment + 1];
    for (double t : {static_cast<double>(input[i].time), (input[i].time + input[i + 1].time) * 0.5}) {
      if (t > b.time) continue;
      double expected[4];
      const double u = (t - a.time) / (b.time - a.time);
      lerp(a, b, u, rotation, expected);
      double source[4];
      if (t == input[i].time) {
        for (int c = 0; c < 4; ++c) source[c] = input[i].value[c];
      } else {
        lerp(input[i], input[i + 1], 0.5, rotation, source);
      }
      float sourceValue[4];
      for (int c = 0; c < 4; ++c) sourceValue[c] = static_cast<float>(source[c]);
      EXPECT_LE(difference(sourceValue, expected, rotation), tolerance + slack)
          << "at time " << t << " segment " << a.time << " .. " << b.time << (rotation ? " rotation" : " translation");
    }
  }
}

float noisySine(size_t i) {
  static std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
  return std::sin(static_cast<float>(i) * 0.05f) + noise(random);
}

TEST(KeyReductionBySearch, ClosedFormCases) {
  struct Case {
    const char* name;
    std::vector<float> xs;
    std::vector<float> keptTimesInSamples;
  };
  std::vector<float> line, step;
  for (int i = 0; i < 31; ++i) {
    line.push_back(2.0f * static_cast<float>(i) * PERIOD);
    step.push_back(i < 15 ? 0.0f : 1.0f);
  }
  const Case cases[] = {
      {"constant speed: first and last", line, {0, 30}},
      {"a step: both sides of it", step, {0, 14, 15, 30}},
      {"two keys apart: both", {0.0f, 1.0f}, {0, 1}},
      {"two keys within the tolerance: one", {0.0f, 0.0005f}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AnimationKey> keys = translationKeys(c.xs);
    reduceKeyListBySearch(keys, 0.001f, false);
    ASSERT_EQ(keys.size(), c.keptTimesInSamples.size());
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_NEAR(keys[i].time, c.keptTimesInSamples[i] * PERIOD, 1e-6);
  }
}

TEST(KeyReductionBySearch, EverySegmentReproducesWhatItSpans) {
  for (float tolerance : {0.0005f, 0.003f, 0.02f}) {
    SCOPED_TRACE(tolerance);
    std::vector<float> xs;
    for (size_t i = 0; i < 600; ++i) xs.push_back(noisySine(i));
    const std::vector<AnimationKey> translations = translationKeys(xs);
    std::vector<AnimationKey> kept = translations;
    reduceKeyListBySearch(kept, tolerance, false);
    EXPECT_LT(kept.size(), translations.size());
    expectSegmentsReproduce(translations, kept, tolerance, false, 1e-6);

    const std::vector<AnimationKey> rotations = rotationKeys(600, noisySine);
    kept = rotations;
    reduceKeyListBySearch(kept, tolerance, true);
    EXPECT_LT(kept.size(), rotations.size());
    expectSegmentsReproduce(rotations, kept, tolerance, true, 2e-6);
  }
}

// Two joints with the same keys and their own tolerances: each ends as the
// single-list reduction with its tolerance; a third joint's constant
// translation collapses or not by its own tolerance.
TEST(PerTrackReduction, EachTrackUsesItsOwnTolerance) {
  std::vector<float> xs;
  for (size_t i = 0; i < 200; ++i) xs.push_back(noisySine(i));
  Animation animation;
  animation.jointAnimations.resize(3);
  for (JointAnimation& joint : animation.jointAnimations) joint.translationKeys = translationKeys(xs);
  std::vector<float> nearlyConstant(200, 0.5f);
  nearlyConstant[100] = 0.5004f;
  animation.jointAnimations[2].translationKeys = translationKeys(nearlyConstant);
  TrackTolerances tolerances = uniformTolerances(animation, 0.001f);
  tolerances[TrackKind::Translation] = {0.0005f, 0.01f, 0.001f};
  collapseConstantTracks(animation, tolerances);
  reduceKeys(animation, tolerances);
  for (size_t j = 0; j < 2; ++j) {
    std::vector<AnimationKey> expected = translationKeys(xs);
    reduceKeyList(expected, tolerances[TrackKind::Translation][j], false);
    ASSERT_EQ(animation.jointAnimations[j].translationKeys.size(), expected.size()) << "joint " << j;
  }
  EXPECT_GT(animation.jointAnimations[0].translationKeys.size(), animation.jointAnimations[1].translationKeys.size());
  EXPECT_EQ(animation.jointAnimations[2].translationKeys.size(), 1u);
  tolerances[TrackKind::Translation][2] = 0.0001f;
  animation.jointAnimations[2].translationKeys = translationKeys(nearlyConstant);
  collapseConstantTracks(animation, tolerances);
  EXPECT_EQ(animation.jointAnimations[2].translationKeys.size(), 200u);
}

TEST(PerTrackReduction, CompileRefusesListsThatDoNotMatch) {
  Animation animation;
  animation.numFrames = 2;
  animation.endTime = PERIOD;
  animation.samplePeriod = PERIOD;
  animation.jointAnimations.resize(2);
  Skeleton skeleton;
  skeleton.numJoints = 2;
  skeleton.parentIndices = {-1, 0};
  skeleton.basePose.resize(2);
  skeleton.scaleCompensate.assign(2, false);
  skeleton.jointNameHashes = {1, 2};
  AnimationCompileSettings settings;
  settings.tracks = TrackCompileOptions{uniformTolerances(animation, 0.001f), true};
  ZentTest::CapturedMessages quiet;
  EXPECT_NO_THROW(compileAnimationToMemory(animation, skeleton, settings));
  for (float bad : {-1.0f, NAN}) {
    settings.tracks->reduction[TrackKind::Rotation] = {0.001f};
    if (!std::isnan(bad)) settings.tracks->reduction[TrackKind::Rotation].push_back(0.001f);
    if (std::isnan(bad)) settings.tracks->reduction[TrackKind::Rotation] = {0.001f, bad};
    try {
      compileAnimationToMemory(animation, skeleton, settings);
      if (std::isnan(bad)) ADD_FAILURE() << "a NaN tolerance was taken";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "libzentanimtool_animation(2893)");
    }
  }
  settings.tracks->reduction[TrackKind::Rotation] = {0.001f};  // one joint short
  try {
    compileAnimationToMemory(animation, skeleton, settings);
    ADD_FAILURE() << "a list one joint short was taken";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_animation(2893)");
  }
}

}  // namespace
