// What a compiled glTF clip plays between keys, sampled as the runtime plays
// it, against the closed form of each sampler: STEP holds each key's value up
// to the next key, CUBICSPLINE follows its Hermite curve (tangents times the
// segment's duration) within the optimizer tolerance, LINEAR goes straight.
// Fixtures: tests/fixtures/gltf/make_fixtures.py.
#include <gtest/gtest.h>

#include <cmath>

#include "support/gltf_test_support.h"
#include "support/test_support.h"

namespace {

using GltfTest::compileClip;
using GltfTest::CompiledClip;
using GltfTest::fixture;
using Zent::Source;

constexpr double TOLERANCE = 0.001;  // the default optimizer tolerance
constexpr double ROUNDING = 1e-5;    // single precision and the 48-bit rotations
// Degrees that a quaternion component error of the tolerance can turn.
const double ANGLE = 4 * std::asin(TOLERANCE) * 180 / M_PI;

double angleOf(const Zent::Sampling::Float4& q) { return GltfTest::angleAboutZ({q[0], q[1], q[2], q[3]}); }

Zent::CompileSettings raw() {
  Zent::CompileSettings settings;
  settings.compression = Zent::Compression::Raw;
  settings.optimize = false;
  return settings;
}

// Cubic Hermite basis at s for p0, m0, p1, m1 (tangents already scaled by the
// segment duration).
double hermite(double p0, double m0, double p1, double m1, double s) {
  double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

struct StepCase {
  float time;
  double hipsX, hipsY;  // hips translation (z stays 3)
  double spineDegrees;
};

// sampler_step.gltf: hips (1 2 3), (3 2 3), (3 6 3) and spine 0, 90, 180
// degrees, keyed at 0, 1 and 2 s.
class StepHolds : public testing::TestWithParam<Zent::Compression> {};

TEST_P(StepHolds, EveryKeyHoldsUpToTheNext) {
  Zent::CompileSettings settings;
  settings.compression = GetParam();
  const CompiledClip compiled = compileClip(Source::file(fixture("sampler_step.gltf")), settings);
  const size_t hips = compiled.joint("hips"), spine = compiled.joint("spine");
  for (const StepCase& c : {StepCase{0.0f, 1, 2, 0}, StepCase{0.5f, 1, 2, 0}, StepCase{0.999f, 1, 2, 0},
                            StepCase{1.0f, 3, 2, 90}, StepCase{1.5f, 3, 2, 90}, StepCase{1.99f, 3, 2, 90},
                            StepCase{2.0f, 3, 6, 180}}) {
    const Zent::Sampling::Pose pose = compiled.at(c.time);
    EXPECT_NEAR(pose.joints[hips].translation[0], c.hipsX, ROUNDING) << c.time;
    EXPECT_NEAR(pose.joints[hips].translation[1], c.hipsY, ROUNDING) << c.time;
    EXPECT_NEAR(pose.joints[hips].translation[2], 3.0, ROUNDING) << c.time;
    EXPECT_NEAR(std::fabs(angleOf(pose.joints[spine].rotation)), c.spineDegrees, ANGLE) << c.time;
  }
}

INSTANTIATE_TEST_SUITE_P(Compressions, StepHolds,
                         testing::Values(Zent::Compression::Default, Zent::Compression::Raw,
                                         Zent::Compression::Bitpacked));

// step_and_linear.gltf: a STEP rotation and a LINEAR translation keyed at
// other times share the clip's samples, the rotation holds beside a LINEAR
// scale of its node, and the STEP weight of a morph target holds too.
TEST(StepHolds, BesideLinearChannelsAndInUserChannels) {
  ZentTest::TempDir dir;
  ZentTest::writeText(dir.file("channels.txt"), "Face.Smile\n");
  Zent::CompileSettings settings;
  settings.userChannelFile = dir.file("channels.txt");
  const CompiledClip compiled = compileClip(Source::file(fixture("step_and_linear.gltf")), settings);
  const size_t hips = compiled.joint("hips"), spine = compiled.joint("spine");
  struct Case {
    float time;
    double hipsX, degrees, smile;
  };
  for (const Case& c : {Case{0.25f, 0.5, 0, 0}, Case{0.75f, 1.5, 0, 0}, Case{0.99f, 1.98, 0, 0},
                        Case{1.0f, 2, 90, 1}, Case{1.5f, 3, 90, 1}, Case{2.0f, 4, 180, 1}}) {
    const Zent::Sampling::Pose pose = compiled.at(c.time);
    EXPECT_NEAR(pose.joints[hips].translation[0], c.hipsX, ROUNDING) << c.time;
    EXPECT_NEAR(std::fabs(angleOf(pose.joints[spine].rotation)), c.degrees, ANGLE) << c.time;
    EXPECT_NEAR(pose.joints[spine].scale[1], 1.0 + c.time, ROUNDING) << c.time;
    ASSERT_EQ(pose.userValues.size(), 1u);
    EXPECT_NEAR(pose.userValues[0], c.smile, ROUNDING) << c.time;
  }
}

// An additive clip holds only where its base holds too. sampler_step's hips
// x (1 up to 1 s, then 3) on the "Walk" clip of three_clips (x from 1 to 21
// over 1 s, then 21): the differences at the keys are 0 and 3 - 21, and
// since the base moves in between, they are blended, not held. On itself
// (self-additive) the step is a step again.
TEST(StepHolds, AdditiveClipsHoldOnlyOverAHeldBase) {
  const Source walk = Source::file(fixture("three_clips.gltf")).withAnimation("Walk");
  const Source step = Source::file(fixture("sampler_step.gltf"));
  const CompiledClip onWalk = compileClip(step, raw(), &walk);
  const size_t hips = onWalk.joint("hips");
  EXPECT_NEAR(onWalk.at(0.0f).joints[hips].translation[0], 0.0, ROUNDING);
  EXPECT_NEAR(onWalk.at(0.5f).joints[hips].translation[0], 0.5 * (3.0 - 21.0), ROUNDING);
  EXPECT_NEAR(onWalk.at(1.5f).joints[hips].translation[0], 3.0 - 21.0, ROUNDING);
  const CompiledClip onItself = compileClip(step, raw(), &step);  // self-additive
  EXPECT_NEAR(onItself.at(0.5f).joints[hips].translation[0], 0.0, ROUNDING);
  EXPECT_NEAR(onItself.at(0.99f).joints[hips].translation[0], 0.0, ROUNDING);
  EXPECT_NEAR(onItself.at(1.5f).joints[hips].translation[0], 2.0, ROUNDING);
}

// cubic_bump.gltf: x(t) = 3 t (1 - t) between two keys that are both 0, and
// a rotation whose tangents bend it off the straight blend from 0 to 90
// degrees.
class CubicFollowed : public testing::TestWithParam<bool> {};

TEST_P(CubicFollowed, BetweenKeysWithinTheTolerance) {
  Zent::CompileSettings settings = GetParam() ? Zent::CompileSettings{} : raw();
  const CompiledClip compiled = compileClip(Source::file(fixture("cubic_bump.gltf")), settings);
  const size_t hips = compiled.joint("hips"), spine = compiled.joint("spine");
  // Between keys: the fixed sampling tolerance (a tenth) plus, with key
  // reduction, the optimizer tolerance.
  const double allowed = (GetParam() ? TOLERANCE : 0.0) + TOLERANCE / 10 + ROUNDING;
  const double q0[4] = {0, 0, 0, 1};
  const double q1[4] = {0, 0, std::sqrt(0.5), std::sqrt(0.5)};
  double worst = 0;
  for (int i = 0; i <= 200; ++i) {
    const double t = i / 200.0;
    const Zent::Sampling::Pose pose = compiled.at(static_cast<float>(t));
    EXPECT_NEAR(pose.joints[hips].translation[0], 3 * t * (1 - t), allowed) << t;
    EXPECT_NEAR(pose.joints[hips].translation[1], 2.0, ROUNDING) << t;
    double q[4], length = 0;
    for (int c = 0; c < 4; ++c) {
      const double m = 2 * (q1[c] - q0[c]);
      q[c] = hermite(q0[c], m, q1[c], m, t);
      length += q[c] * q[c];
    }
    for (int c = 0; c < 4; ++c) {
      const double error = std::fabs(pose.joints[spine].rotation[c] - q[c] / std::sqrt(length));
      worst = std::max(worst, error);
      EXPECT_LE(error, allowed) << t << " component " << c;
    }
  }
  // The bump itself is kept: the middle is 0.75, not the keys' 0.
  EXPECT_NEAR(compiled.at(0.5f).joints[hips].translation[0], 0.75, allowed);
}

INSTANTIATE_TEST_SUITE_P(Optimized, CubicFollowed, testing::Bool());

// sampler_cubicspline.gltf: hips tangents (in, out) = (0 0 0, 2 0 0) at 0 s,
// (1 0 0, 0 4 0) at 1 s, (0 2 0, 0 0 0) at 2 s over keys (1 2 3), (3 2 3),
// (3 6 3).
TEST(CubicFollowed, TangentsScaledByTheSegmentsDuration) {
  const CompiledClip compiled = compileClip(Source::file(fixture("sampler_cubicspline.gltf")), raw());
  const size_t hips = compiled.joint("hips");
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 20.0;
    const auto translation = compiled.at(static_cast<float>(t)).joints[hips].translation;
    const double x = t <= 1 ? hermite(1, 2, 3, 1, t) : 3.0;
    const double y = t <= 1 ? 2.0 : hermite(2, 4, 6, 2, t - 1);
    EXPECT_NEAR(translation[0], x, TOLERANCE / 10 + ROUNDING) << t;
    EXPECT_NEAR(translation[1], y, TOLERANCE / 10 + ROUNDING) << t;
  }
}

// Samples between keys are added only where a curve needs them: a LINEAR
// clip keeps its key grid (three frames at 1 s), a curved one gets a finer
// grid whose frames still hold the keys.
TEST(CubicFollowed, FinerGridOnlyForCurvedSegments) {
  const CompiledClip linear = compileClip(Source::file(fixture("sampler_linear.gltf")), raw());
  EXPECT_EQ(linear.clip.numFrames, 3u);
  EXPECT_FLOAT_EQ(linear.clip.samplePeriod, 1.0f);
  const CompiledClip curved = compileClip(Source::file(fixture("cubic_bump.gltf")), raw());
  EXPECT_GT(curved.clip.numFrames, 3u);
  // A whole number of frames per key interval.
  const float framesPerSecond = 1.0f / curved.clip.samplePeriod;
  EXPECT_NEAR(framesPerSecond, std::round(framesPerSecond), 1e-3);
  EXPECT_EQ(curved.clip.numFrames, static_cast<uint32_t>(std::lround(framesPerSecond)) + 1);
}

}  // namespace
