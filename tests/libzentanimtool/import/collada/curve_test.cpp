// Curves read from samplers and their evaluation: LINEAR, STEP, BEZIER with
// 2D and 1D tangents, HERMITE, the ends, and exactness at key times.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support/collada_builder.h"

namespace {

using namespace ColladaTest;
using Zent::Scene::Curve;
using Zent::Scene::Interpolation;

// Loads node "N" with <translate sid="t"> animated on .X by the sampler.
class CurveDocument {
 public:
  // Wraps the sampler in a one-node document and loads it. A failed load is reported with EXPECT
  // because a constructor cannot use ASSERT, which returns from the function, so loaded_ carries
  // the failure on to curve().
  explicit CurveDocument(const SamplerKeys& sampler) {
    std::string libraries = "<library_animations>" + animation("A", "N/t.X", sampler) + "</library_animations>";
    loaded_ = loadText(document_, colladaText(libraries, "<node id=\"N\"><translate sid=\"t\">0 0 0</translate></node>"));
    EXPECT_TRUE(loaded_) << document_.lastError();
  }
  // Returns the curve of value 0, the X of the translate, or null when the load failed, the
  // transform is not found or nothing animates it. The curve belongs to document_, so this object
  // must outlive every use of the pointer.
  const Curve* curve() {
    if (!loaded_) return nullptr;
    Transform* t = findTransform(findNode(document_.sceneRoot(), "N"), "t");
    return t != nullptr && t->animated ? t->animated->curve(0) : nullptr;
  }

 private:
  Document document_;
  bool loaded_ = false;
};

// A time to evaluate at and the value expected there.
struct Sample {
  float time;
  float value;
};

// The sampler is filled by position: key times, output values, output values per key,
// interpolation names, in tangents, out tangents and tangent values per key. Trailing fields may
// be left off, as the case without interpolations does.
struct CurveCase {
  const char* name;
  SamplerKeys sampler;
  std::vector<Sample> samples;
};

TEST(ColladaCurves, EvaluationTable) {
  // Times outside the keys clamp: the linear case gives 0 at -1 and 30 at 3. Inside, 1.5 lies
  // halfway between the keys (1, 10) and (2, 30), which gives 20. With STEP, LINEAR, STEP the
  // segment after key 0 holds 0 while the one after key 1 blends, so 0.5 gives 0 and 1.5 gives 20.
  // The 1D bezier with slopes has P1 = (1, 0 + 1) and P2 = (2, 3 - 1), so all four points lie on y
  // = x and 0.75 comes back as 0.75.
  const std::vector<CurveCase> cases = {
      {"linear",
       {{0, 1, 2}, {0, 10, 30}, 1, {"LINEAR", "LINEAR", "LINEAR"}},
       {{-1, 0}, {0, 0}, {0.5f, 5}, {1, 10}, {1.5f, 20}, {2, 30}, {3, 30}}},
      {"no INTERPOLATION input is linear", {{0, 1}, {0, 10}}, {{0.25f, 2.5f}}},
      {"step holds the left key",
       {{0, 1, 2}, {0, 10, 30}, 1, {"STEP", "STEP", "STEP"}},
       {{0.999f, 0}, {1, 10}, {1.5f, 10}, {2, 30}}},
      {"a key's interpolation is its segment's",
       {{0, 1, 2}, {0, 10, 30}, 1, {"STEP", "LINEAR", "STEP"}},
       {{0.5f, 0}, {1.5f, 20}}},
      {"first key after zero: the first value holds before it",
       {{0.04f, 0.08f}, {3, 5}, 1, {"LINEAR", "LINEAR"}},
       {{0, 3}, {0.04f, 3}, {0.08f, 5}}},
      // Evenly spaced control points: x(s) = s, y(s) = 3s^2 - 2s^3.
      {"bezier 2D",
       {{0, 1}, {0, 1}, 1, {"BEZIER", "BEZIER"}, {0, 0, 2.0f / 3, 1}, {1.0f / 3, 0, 1, 1}, 2},
       {{0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}}},
      // x(s) = 1.5 s (1 - s) + s^3: at s = 0.25, x = 0.296875 and y = 0.15625.
      {"bezier 2D, uneven time handles",
       {{0, 1}, {0, 1}, 1, {"BEZIER", "BEZIER"}, {0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}, 2},
       {{0.296875f, 0.15625f}, {0.5f, 0.5f}}},
      // 1D tangents: P1 = ((2 t0 + t1) / 3, v0 + out0) = (1, 0), P2 = ((t0 + 2 t1) / 3, v1 - in1) = (2, 3),
      // so x(s) = 3s and y(s) = 9s^2 - 6s^3.
      {"bezier 1D",
       {{0, 3}, {0, 3}, 1, {"BEZIER", "BEZIER"}, {0, 0}, {0, 0}, 1},
       {{0.75f, 0.46875f}, {1.5f, 1.5f}}},
      {"bezier 1D with slopes",
       {{0, 3}, {0, 3}, 1, {"BEZIER", "BEZIER"}, {0, 1}, {1, 0}, 1},
       {{1.5f, 1.5f}, {0.75f, 0.75f}}},
      // Tangents (1, 0) at both ends: x(s) = s, y(s) = 3s^2 - 2s^3, as the bezier with P1 = P0 + T0 / 3.
      {"hermite 2D",
       {{0, 1}, {0, 1}, 1, {"HERMITE", "HERMITE"}, {1, 0, 1, 0}, {1, 0, 1, 0}, 2},
       {{0.25f, 0.15625f}, {0.5f, 0.5f}}},
      // 1D tangents are per unit of the curve parameter; time runs evenly over the segment.
      {"hermite 1D flat",
       {{0, 2}, {0, 1}, 1, {"HERMITE", "HERMITE"}, {0, 0}, {0, 0}, 1},
       {{0.5f, 0.15625f}, {1, 0.5f}}},
      {"hermite 1D straight",
       {{0, 2}, {0, 1}, 1, {"HERMITE", "HERMITE"}, {1, 1}, {1, 1}, 1},
       {{0.5f, 0.25f}, {1.5f, 0.75f}}},
  };
  for (const CurveCase& c : cases) {
    CurveDocument document(c.sampler);
    const Curve* curve = document.curve();
    // A null curve ends the whole table, not just this case, because the loop below would
    // dereference it.
    ASSERT_NE(curve, nullptr) << c.name;
    for (const Sample& sample : c.samples) {
      // A small tolerance is needed since handles such as 1/3 and 2/3 have no exact float.
      // Exactness at key times has its own test below.
      EXPECT_NEAR(curve->evaluate(sample.time), sample.value, 2e-6f) << c.name << " at t = " << sample.time;
    }
  }
}

TEST(ColladaCurves, KeysComeFromTheSampler) {
  // Three different interpolations keep the keys distinguishable from a list stored as a single
  // kind. Tangents are passed flat as time and value pairs, in tangents before out tangents.
  CurveDocument document({{0.5f, 1, 1.5f}, {3, 4, 5}, 1, {"LINEAR", "BEZIER", "STEP"}, {0, 0, 1, 4, 1.5f, 5},
                          {0.5f, 3, 1, 4, 2, 5}, 2});
  const Curve* curve = document.curve();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->times, (std::vector<float>{0.5f, 1, 1.5f}));
  EXPECT_EQ(curve->values, (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(curve->interpolations,
            (std::vector<Interpolation>{Interpolation::Linear, Interpolation::Bezier, Interpolation::Step}));
  // The size is asserted first because index 2 is read next. The third out pair is (2, 5), while
  // the third in pair is (1.5, 5), so swapped tangent lists would show here.
  ASSERT_EQ(curve->outTangents.size(), 3u);
  EXPECT_EQ(curve->outTangents[2], (std::array<float, 2>{2, 5}));
  EXPECT_EQ(curve->inTangents[1], (std::array<float, 2>{1, 4}));
}

// At a key time the key's own value comes back bit for bit, whatever the
// interpolation of the segment before or after it.
TEST(ColladaCurves, ExactAtKeyTimes) {
  // Built by hand rather than loaded, so only evaluate() is under test and no text parsing can
  // alter the bits.
  Curve curve;
  // The awkward values are deliberate. -0.0f equals 0.0f under ==, and 1e-30f vanishes in a blend
  // such as a + (b - a) when a is 3.3333333f, so a key value that is recomputed instead of
  // returned would differ.
  const float values[] = {0.1f, 0.7f, -0.0f, 1e-30f, 3.3333333f, -2.1f, 0.3f};
  const Interpolation kinds[] = {Interpolation::Linear, Interpolation::Bezier, Interpolation::Hermite,
                                 Interpolation::Linear, Interpolation::Step,   Interpolation::Bezier,
                                 Interpolation::Linear};
  std::vector<float> times;
  for (int k = 0; k < 7; ++k) {
    times.push_back(0.0416666f * static_cast<float>(k + 1));
    curve.values.push_back(values[k]);
    // Handles sit 0.01 from their key while keys are about 0.0417 apart, so the two handles of a
    // segment do not cross in time. The 0.5 offsets keep the tangent values different from the
    // key's own value.
    curve.inTangents.push_back({times.back() - 0.01f, values[k] + 0.5f});
    curve.outTangents.push_back({times.back() + 0.01f, values[k] - 0.5f});
  }
  // The times are gathered in a plain vector first, since the loop reads back() for the handles,
  // and are then handed over in one assignment.
  curve.times = times;
  curve.interpolations = std::vector<Interpolation>(std::begin(kinds), std::end(kinds));
  for (size_t k = 0; k < curve.times.size(); ++k) {
    float value = curve.evaluate(curve.times[k]);
    // Compares bytes because == would accept 0.0f where the key holds -0.0f.
    EXPECT_EQ(std::memcmp(&value, &curve.values[k], sizeof value), 0) << "key " << k;
  }
  // NaN compares false with every key time, so it needs a defined result: the first value, as for
  // minus infinity. Plus infinity gives the last value.
  EXPECT_EQ(curve.evaluate(std::numeric_limits<float>::quiet_NaN()), 0.1f);
  EXPECT_EQ(curve.evaluate(-std::numeric_limits<float>::infinity()), 0.1f);
  EXPECT_EQ(curve.evaluate(std::numeric_limits<float>::infinity()), 0.3f);
}

// The 16 element curves of a matrix channel hold one list of key times, and
// keys that all interpolate alike are kept as one value.
TEST(ColladaCurves, MatrixChannelCurvesShareTheirKeyTimes) {
  std::vector<float> values;
  for (int k = 0; k < 3; ++k) {
    // Each number encodes its key and element, so a mix-up of rows and columns shows at once:
    // element 5 of key 2 is 205.
    for (int i = 0; i < 16; ++i) values.push_back(static_cast<float>(k * 100 + i));
  }
  std::string libraries = "<library_animations>" +
                          animation("A", "N/m", {{0, 0.5f, 1}, values, 16, {"LINEAR", "LINEAR", "LINEAR"}}) +
                          "</library_animations>";
  Document document;
  ASSERT_TRUE(loadText(document, colladaText(libraries, "<node id=\"N\"><matrix sid=\"m\">"
                                                        "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>")))
      << document.lastError();
  const auto& animated = *findTransform(findNode(document.sceneRoot(), "N"), "m")->animated;
  ASSERT_EQ(animated.valueCount(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    const Curve* curve = animated.curve(i);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->times, (std::vector<float>{0, 0.5f, 1}));
    // Compares addresses, not contents. Sixteen equal copies would pass the check above but fail
    // this one.
    EXPECT_EQ(&curve->times.list(), &animated.curve(0)->times.list()) << "element " << i;
    EXPECT_EQ(curve->values, (std::vector<float>{static_cast<float>(i), static_cast<float>(100 + i),
                                                 static_cast<float>(200 + i)}));
    // A list kept as one repeated value must still compare equal to the written-out list of three.
    EXPECT_EQ(curve->interpolations, std::vector<Interpolation>(3, Interpolation::Linear));
  }
}

TEST(ColladaCurves, KeyInterpolationsReadBackAsBuilt) {
  using Zent::Scene::KeyInterpolations;
  // Covers the empty list, a single key, keys all alike, a list that differs only at its last key,
  // and a mixed one. The fourth catches a check for uniform keys that stops too early.
  const std::vector<std::vector<Interpolation>> lists = {
      {},
      {Interpolation::Step},
      {Interpolation::Bezier, Interpolation::Bezier, Interpolation::Bezier},
      {Interpolation::Linear, Interpolation::Linear, Interpolation::Hermite},
      {Interpolation::Step, Interpolation::Linear, Interpolation::Step, Interpolation::Bezier},
  };
  for (const std::vector<Interpolation>& list : lists) {
    // Each list is read back in three ways, by size, by index and by comparison as a whole, since
    // a compact form could get one right and another wrong.
    KeyInterpolations stored(list);
    ASSERT_EQ(stored.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(stored[k], list[k]) << "list of " << list.size() << ", key " << k;
    EXPECT_TRUE(stored == list);
  }
  // The first and last keys agree and only the middle one differs, so comparing the first key
  // alone is not enough.
  EXPECT_FALSE(KeyInterpolations(3, Interpolation::Linear) ==
               (std::vector<Interpolation>{Interpolation::Linear, Interpolation::Step, Interpolation::Linear}));
  // Same kind but two keys against three: the count is part of equality.
  EXPECT_FALSE(KeyInterpolations(2, Interpolation::Linear) == std::vector<Interpolation>(3, Interpolation::Linear));
}

TEST(ColladaCurves, SamplerWithoutKeysAnimatesNothing) {
  // The constructor still expects the load to succeed, so a sampler with no keys is accepted and
  // simply yields no curve.
  CurveDocument document({{}, {}});
  EXPECT_EQ(document.curve(), nullptr);
}

TEST(ColladaCurves, AnimatedObjectSetsTheValuesItHasCurvesFor) {
  Document document;
  // The values of a rotate are the axis X, Y, Z and then the angle, so .ANGLE drives value 3 and
  // .X value 0. Y and Z get no curve.
  std::string libraries = "<library_animations>" + animation("A", "N/r.ANGLE", {{0, 1}, {0, 90}}) +
                          animation("B", "N/r.X", {{0, 1}, {1, 0}}) + "</library_animations>";
  ASSERT_TRUE(loadText(document, colladaText(libraries, "<node id=\"N\"><rotate sid=\"r\">0 1 0 10</rotate></node>")))
      << document.lastError();
  Transform* rotate = findTransform(findNode(document.sceneRoot(), "N"), "r");
  ASSERT_TRUE(rotate->animated);
  const auto& animated = *rotate->animated;
  EXPECT_EQ(animated.valueCount(), 4u);
  EXPECT_TRUE(animated.hasCurves());
  EXPECT_NE(animated.curve(0), nullptr);
  EXPECT_EQ(animated.curve(1), nullptr);
  // Before any evaluation the value is the 10 written in the document, not the 0 of the curve's
  // first key.
  EXPECT_EQ(animated.value(3), 10.0f);
  // Evaluation writes into the transform's own values. At 0.5 the X curve going from 1 to 0 gives
  // 0.5 and the angle curve gives 45, while Y and Z keep the document's 1 and 0.
  rotate->animated->evaluate(0.5f);
  EXPECT_EQ(rotate->values, (std::vector<float>{0.5f, 1, 0, 45}));
}

}  // namespace
