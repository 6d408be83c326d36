// Clips whose error is known in closed form: a removed translation key, a
// removed rotation key, constant channels, an additive clip.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/check_runner.h"

namespace {

using namespace CheckTest;
using ColladaTest::JsonValue;

const double PI = 3.14159265358979323846;

struct Expected {
  const char* joint;
  const char* measure;  // "translation", "rotation_deg", "scale" or "object"
  double max;
  double tolerance;
  int frame;  // -1: any
};

struct ClosedFormCase {
  const char* name;
  const char* document;
  std::vector<std::string> options;
  std::vector<Expected> expected;
};

// Chord of a point at distance r turned by `degrees`.
double chord(double r, double degrees) { return 2.0 * r * std::sin(degrees * PI / 360.0); }

// x = 0, 0.1, ..., 1 stored as 10-bit unsigned fixed point: the field is
// trunc(1023 x) and reads back as field / 1023, so every key loses up to one
// step of 1/1023. The largest loss over the keys, and where it is.
struct Quantised {
  double error = 0.0;
  int frame = 0;
};
Quantised tenBitSteps() {
  Quantised worst;
  const float step = 1023.0f;
  for (int k = 0; k <= 10; ++k) {
    const float x = static_cast<float>(std::strtod(("0." + std::to_string(k)).c_str(), nullptr));
    const float value = k == 10 ? 1.0f : x;
    const float decoded = static_cast<float>(static_cast<uint32_t>(step * value)) / step;
    const double error = std::fabs(static_cast<double>(value) - static_cast<double>(decoded));
    if (error > worst.error) worst = {error, k};
  }
  return worst;
}
const Quantised TEN_BIT = tenBitSteps();

const ClosedFormCase CASES[] = {
    // root x 0, 1.1, 2 at 0, 1, 2 s; the straight line from 0 to 2 gives 1 at
    // 1 s. Root and child move together; nothing turns.
    {"removed translation key",
     "removed_translation_key.dae",
     {"-raw", "-optimizertolerance", "0.3"},
     {{"root", "translation", static_cast<double>(1.1f) - 1.0, 1e-9, 1},
      {"root", "object", static_cast<double>(1.1f) - 1.0, 1e-7, 1},
      {"child", "object", static_cast<double>(1.1f) - 1.0, 1e-7, 1},
      {"root", "rotation_deg", 0.0, 0.0, -1},
      {"child", "translation", 0.0, 0.0, -1}}},
    // With the default tolerance every key stays.
    {"every key kept",
     "removed_translation_key.dae",
     {"-raw"},
     {{"root", "translation", 0.0, 0.0, -1}, {"root", "object", 0.0, 0.0, -1}, {"child", "object", 0.0, 0.0, -1}}},
    // root turns 0, 50, 90 degrees: the arc from 0 to 90 passes 45 at 1 s, 5
    // degrees short. The root's X and Y shell points sit 1 from the axis of
    // turn; the child's Y point sits 2 from it.
    {"removed rotation key",
     "removed_rotation_key.dae",
     {"-raw", "-optimizertolerance", "0.1"},
     {{"root", "rotation_deg", 5.0, 2e-4, 1},
      {"root", "object", chord(1.0, 5.0), 2e-6, 1},
      {"child", "object", chord(2.0, 5.0), 4e-6, 1},
      {"child", "rotation_deg", 0.0, 0.0, -1},
      {"root", "translation", 0.0, 0.0, -1},
      {"root", "scale", 0.0, 1e-7, -1}}},
    // Bit-packed with tolerance 0.001 and every key kept: only the
    // quantisation of x remains; y and z are exactly 0.
    {"bit-packed quantisation step",
     "bitpacked_steps.dae",
     {"-bitpacked", "-tolerance", "0.001", "-disableoptimization"},
     {{"root", "translation", TEN_BIT.error, 1e-12, TEN_BIT.frame},
      {"root", "object", TEN_BIT.error, 1e-7, TEN_BIT.frame},
      {"root", "rotation_deg", 0.0, 0.0, -1}}},
};

TEST(CheckClosedForm, ReportsTheKnownError) {
  for (const ClosedFormCase& c : CASES) {
    SCOPED_TRACE(c.name);
    Compiled compiled;
    const std::string source = checkFixture(c.document);
    compile(compiled, source, {"-anim", source}, c.options);
    const JsonValue report = checkJson(compiled, source);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(std::string(e.joint) + " " + e.measure);
      const JsonValue& measure = jointNamed(report, e.joint)[e.measure];
      EXPECT_NEAR(measure["max"].number, e.max, e.tolerance);
      if (e.frame >= 0) {
        EXPECT_EQ(measure["frame"].number, e.frame);
      }
    }
  }
}

// The additive clip applied to the base's pose gives the animation back; the
// same differences read as an absolute clip are off by the base.
TEST(CheckClosedForm, AdditiveClipOnItsBase) {
  Compiled compiled;
  const std::string base = checkFixture("additive_turn_base.dae");
  const std::string source = checkFixture("additive_turn.dae");
  compile(compiled, source, {"-additiveanim", base, source}, {"-raw", "-disableoptimization"});
  const JsonValue onBase = checkJson(compiled, source, {"-base", base});
  EXPECT_EQ(onBase["base"].text, base);
  EXPECT_LT(onBase["clip"]["max_object_error"].number, 1e-6);
  EXPECT_LT(onBase["clip"]["max_rotation_deg"].number, 1e-4);
  EXPECT_LT(onBase["clip"]["max_translation"].number, 1e-6);

  // Without the base: at 2 s the source stands at x = 3 and the difference
  // is 3 - 1 = 2 (applied to nothing), so the translation is 1 off; the turn
  // misses the base's 20 degrees.
  const JsonValue alone = checkJson(compiled, source);
  const JsonValue& root = jointNamed(alone, "root");
  EXPECT_NEAR(root["translation"]["max"].number, 1.0, 1e-6);
  EXPECT_EQ(root["translation"]["frame"].number, 2);
  EXPECT_NEAR(root["rotation_deg"]["max"].number, 20.0, 1e-3);
}

}  // namespace
