// The finer grid of curves followed between keys, on hand-made curves: only
// followed curved segments that stray from a straight line get samples, the
// grid divides the key grid by a whole factor, and it never gets finer than
// its bounds allow (a warning then says how closely the curve is followed).
#include <gtest/gtest.h>

#include <cmath>

#include "libzentanimtool/extract/followed_curves.h"
#include "support/test_support.h"

namespace {

using Zent::Extract::followCurvesBetweenKeys;
using Zent::Extract::FOLLOWED_CURVE_TOLERANCE;
using Zent::Scene::AnimatedObject;
using Zent::Scene::Curve;
using Zent::Scene::Interpolation;

// x(t) = a t (1 - t) on [0, 1] as a Hermite segment (tangents a and -a per
// unit of the parameter, which runs with time).
Curve bump(float a, bool followed) {
  Curve curve;
  curve.times = std::vector<float>{0.0f, 1.0f};
  curve.values = {0.0f, 0.0f};
  curve.interpolations = std::vector<Interpolation>{Interpolation::Hermite, Interpolation::Hermite};
  curve.outTangents = {{1.0f, a}, {0.0f, 0.0f}};
  curve.inTangents = {{0.0f, 0.0f}, {1.0f, -a}};
  curve.followedBetweenKeys = followed;
  return curve;
}

struct Sampled {
  std::vector<float> values{0.0f};
  Curve curve;
  AnimatedObject object{&values, {&curve}};
  explicit Sampled(Curve c) : curve(std::move(c)) {}
};

const std::vector<float> KEYS = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

TEST(FollowedCurves, OnlyFollowedCurvesThatStrayGetSamples) {
  Sampled collada(bump(3.0f, false));  // sampled at its keys only, as COLLADA curves are
  EXPECT_FALSE(followCurvesBetweenKeys({&collada.object}, KEYS, 0.25f, 1000000).has_value());
  Sampled flat(bump(0.0f, true));  // a straight line: nothing to add
  EXPECT_FALSE(followCurvesBetweenKeys({&flat.object}, KEYS, 0.25f, 1000000).has_value());
}

// Straight lines between samples h apart stray by h^2 / 8 * |x''| = h^2 * 6 / 8
// from 3 t (1 - t): h = 0.25 / n must keep that within the tolerance.
TEST(FollowedCurves, WholeFactorOfTheKeyGridWithinTheTolerance) {
  Sampled followed(bump(3.0f, true));
  const auto grid = followCurvesBetweenKeys({&followed.object}, KEYS, 0.25f, 1000000);
  ASSERT_TRUE(grid.has_value());
  const double factor = 0.25 / grid->samplePeriod;
  EXPECT_NEAR(factor, std::round(factor), 1e-4);
  const double step = grid->samplePeriod;
  EXPECT_LE(step * step * 6.0 / 8.0, FOLLOWED_CURVE_TOLERANCE * 1.0001);
  // The coarsest such grid: one step coarser would not do.
  const double coarser = 0.25 / (std::round(factor) - 1);
  EXPECT_GT(coarser * coarser * 6.0 / 8.0, FOLLOWED_CURVE_TOLERANCE * 0.5);
  // Every grid point of the segment, the keys among them once.
  ASSERT_EQ(grid->times.size(), static_cast<size_t>(std::lround(1.0 / step)) + 1);
  for (size_t i = 0; i < grid->times.size(); ++i) EXPECT_NEAR(grid->times[i], i * step, 1e-6) << i;
}

// A curve too steep for any grid of at least 2^-10 s: the finest allowed
// grid, and a warning.
TEST(FollowedCurves, NeverFinerThanItsBounds) {
  Sampled steep(bump(30000.0f, true));
  ZentTest::CapturedMessages messages;
  const auto grid = followCurvesBetweenKeys({&steep.object}, KEYS, 0.25f, 1000000);
  ASSERT_TRUE(grid.has_value());
  EXPECT_GE(grid->samplePeriod, 1.0f / 1024.0f);
  EXPECT_NE(messages.err().find("Warning: curves between keys are followed within"), std::string::npos)
      << messages.err();
  // A time limit below what even a factor of 2 needs leaves the keys alone.
  ZentTest::CapturedMessages again;
  EXPECT_FALSE(followCurvesBetweenKeys({&steep.object}, KEYS, 0.25f, KEYS.size() + 2).has_value());
  EXPECT_NE(again.err().find("sampled at their keys only"), std::string::npos) << again.err();
}

}  // namespace
