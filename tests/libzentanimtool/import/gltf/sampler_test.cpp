// Each sampler kind on translation and rotation, evaluated between keys. The
// fixtures (tests/fixtures/gltf/make_fixtures.py) key "hips" translation at
// (1 2 3), (3 2 3), (3 6 3) and "spine" rotation at 0, 90 and 180 degrees
// about Z, at 0, 1 and 2 s; the CUBICSPLINE one adds translation tangents
// in = (0 0 0), (1 0 0), (0 2 0) and out = (2 0 0), (0 4 0), (0 0 0), and
// zero rotation tangents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/gltf_test_support.h"
#include "support/test_support.h"

namespace {

using GltfTest::angleAboutZ;
using GltfTest::nodeNamed;

// Cubic Hermite basis at s for p0, m0, p1, m1 (tangents already scaled by the
// segment duration).
double hermite(double p0, double m0, double p1, double m1, double s) {
  double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

// Rotation angle of the normalized blend a * q(0 deg) + b * q(90 deg).
double blendAngle(double a, double b) {
  double z = b * std::sin(M_PI / 4), w = a + b * std::cos(M_PI / 4);
  return 2.0 * std::atan2(z, w) * 180.0 / M_PI;
}

struct SamplerCase {
  const char* fixture;
  float time;
  double x, y, z;   // hips translation
  double degrees;   // spine rotation about Z
};

class Samplers : public testing::TestWithParam<SamplerCase> {};

TEST_P(Samplers, EvaluateBetweenAndAtKeys) {
  const SamplerCase& c = GetParam();
  Zent::Scene::Document document;
  GltfTest::load(GltfTest::fixture(c.fixture), document);
  auto t = GltfTest::translationAt(nodeNamed(document, "hips"), c.time);
  EXPECT_NEAR(t[0], c.x, 1e-5);
  EXPECT_NEAR(t[1], c.y, 1e-5);
  EXPECT_NEAR(t[2], c.z, 1e-5);
  auto q = GltfTest::rotationAt(nodeNamed(document, "spine"), c.time);
  EXPECT_NEAR(angleAboutZ(q), c.degrees, 1e-3);
  EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Samplers,
    testing::Values(
        // STEP holds each key until the next.
        SamplerCase{"sampler_step.gltf", 0.0f, 1, 2, 3, 0}, SamplerCase{"sampler_step.gltf", 0.9f, 1, 2, 3, 0},
        SamplerCase{"sampler_step.gltf", 1.5f, 3, 2, 3, 90}, SamplerCase{"sampler_step.gltf", 5.0f, 3, 6, 3, 180},
        // LINEAR: straight lines, and equal angle steps for rotations (a
        // normalized linear blend would give 41.4... at a quarter of 0..180).
        SamplerCase{"sampler_linear.gltf", 0.5f, 2, 2, 3, 45},
        SamplerCase{"sampler_linear.gltf", 1.25f, 3, 3, 3, 112.5},
        SamplerCase{"sampler_linear.gltf", 1.0f, 3, 2, 3, 90}, SamplerCase{"sampler_linear.gltf", -1.0f, 1, 2, 3, 0},
        // CUBICSPLINE: Hermite with tangents times the segment's duration (1 s).
        SamplerCase{"sampler_cubicspline.gltf", 0.5f, hermite(1, 2, 3, 1, 0.5), 2, 3, blendAngle(0.5, 0.5)},
        SamplerCase{"sampler_cubicspline.gltf", 0.25f, hermite(1, 2, 3, 1, 0.25), 2, 3,
                    blendAngle(hermite(1, 0, 0, 0, 0.25), hermite(0, 0, 1, 0, 0.25))},
        SamplerCase{"sampler_cubicspline.gltf", 1.5f, 3, hermite(2, 4, 6, 2, 0.5), 3, 135},
        SamplerCase{"sampler_cubicspline.gltf", 2.0f, 3, 6, 3, 180}),
    // The fixture and the time in milliseconds: sampler_linear_1250ms; a time
    // before the clip is "minus".
    [](const testing::TestParamInfo<SamplerCase>& info) {
      const int ms = static_cast<int>(std::lround(info.param.time * 1000.0f));
      const std::string file = info.param.fixture;
      return ZentTest::caseName(file.substr(0, file.find('.'))) + "_" + (ms < 0 ? "minus" : "") +
             std::to_string(ms < 0 ? -ms : ms) + "ms";
    });

}  // namespace

namespace {

// Both samplers of the fixture name input accessor 0: every curve they drive
// holds that one list of key times instead of a copy per sampler.
TEST(SamplerKeyTimes, SamplersWithOneInputShareTheirKeyTimes) {
  Zent::Scene::Document document;
  GltfTest::load(GltfTest::fixture("sampler_linear.gltf"), document);
  std::vector<const Zent::Scene::Curve*> curves;
  for (const char* name : {"hips", "spine"}) {
    for (const auto& transform : nodeNamed(document, name).transforms) {
      if (!transform->animated) continue;
      for (size_t v = 0; v < transform->animated->valueCount(); ++v) curves.push_back(transform->animated->curve(v));
    }
  }
  ASSERT_EQ(curves.size(), 3u + 4u);  // translation x y z, rotation x y z w
  for (const Zent::Scene::Curve* curve : curves) {
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->times.list(), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(&curve->times.list(), &curves.front()->times.list());
  }
}

}  // namespace
