// Clips whose error is known in closed form: a removed translation key, a
// removed rotation key, constant channels, motion between keys that the clip
// does not follow (a turn past half a turn, a held value, a BEZIER curve) and
// a CUBICSPLINE curve that it follows, keys off the frame grid, a user
// channel, additive and self-additive clips.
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

// Motion between the source's keys, which the clip (sampled at the keys)
// does not follow. The check measures at every key time and at every frame
// and its middle, then searches for the peak around the worst of them.
struct BetweenKeysCase {
  const char* name;
  const char* document;
  const char* joint;
  const char* measure;
  double max;
  double tolerance;
  double time;  // where the error is largest, in seconds of the clip (to 1e-3 s: the search for the
                // peak between the measured times stops there)
  double atKeys;  // largest object-space error at the source's keys
};

const BetweenKeysCase BETWEEN_KEYS[] = {
    // 0 to 270 degrees about Z: at 0.5 s the document stands at 135 degrees,
    // the clip (the short way, -90 degrees) at -45: half a turn apart. The
    // root's X and Y shell points are 1 from the axis (chord 2), the child's
    // Y point 2 (chord 4).
    {"linear turn past half a turn", "rotation_past_half_turn.dae", "root", "rotation_deg", 180.0, 1e-3, 0.5, 1e-5},
    {"linear turn past half a turn", "rotation_past_half_turn.dae", "root", "object", chord(1.0, 180.0), 1e-5, 0.5,
     1e-5},
    {"linear turn past half a turn", "rotation_past_half_turn.dae", "child", "object", chord(2.0, 180.0), 1e-5, 0.5,
     1e-5},
    // STEP 0 until 1 s: the clip moves 0 -> 1 over the first second, so
    // just before the step the document still holds 0 where the clip is
    // nearly at 1: the error tends to 1 as the time tends to 1 s. A document
    // that jumps is measured a thousandth of a frame after its keys, where
    // the clip has gone a thousandth of the way to 1.
    {"held value", "step_translation.dae", "root", "translation", 1.0, 1e-3, 1.0, 1.5e-3},
    // BEZIER with control points (1/3, 1), (2/3, 1): x = 3 s (1 - s).
    {"BEZIER bump", "bezier_bump.dae", "root", "translation", 0.75, 1e-5, 0.5, 1e-5},
    {"BEZIER bump", "bezier_bump.dae", "child", "object", 0.75, 1e-5, 0.5, 1e-5},
};

TEST(CheckClosedForm, MotionBetweenKeys) {
  for (const BetweenKeysCase& c : BETWEEN_KEYS) {
    SCOPED_TRACE(std::string(c.name) + " " + c.joint + " " + c.measure);
    Compiled compiled;
    const std::string source = checkFixture(c.document);
    compile(compiled, source, {"-anim", source}, {"-raw", "-disableoptimization"});
    const JsonValue report = checkJson(compiled, source);
    EXPECT_EQ(report["clip"]["times_per_frame"].number, 2);
    const JsonValue& measure = jointNamed(report, c.joint)[c.measure];
    EXPECT_NEAR(measure["max"].number, c.max, c.tolerance);
    EXPECT_NEAR(measure["time"].number, c.time, 1e-3);
    // The clip holds the keys: the error is between them.
    EXPECT_LT(report["clip"]["max_object_error_at_keys"]["max"].number, c.atKeys);
    EXPECT_NEAR(report["clip"]["max_object_error_between_keys"]["max"].number, report["clip"]["max_object_error"].number,
                1e-12);
  }
}

// glTF CUBICSPLINE with tangents 1 and -1 between two keys of 0: x = s - s^2,
// 0.25 at 0.5 s. The compiler follows such curves between their keys (to
// 0.0001 of the curve): the check, measuring between the keys, sees that it
// does, where the two keys alone would be 0.25 off.
TEST(CheckClosedForm, CubicSplineFollowedBetweenKeys) {
  Compiled compiled;
  const std::string source = checkFixture("cubic_bump.gltf");
  compile(compiled, source, {"-anim", source}, {"-raw", "-disableoptimization"});
  const JsonValue report = checkJson(compiled, source);
  const JsonValue& hips = jointNamed(report, "hips");
  EXPECT_LT(hips["translation"]["max"].number, 2e-4);
  EXPECT_LT(report["clip"]["max_object_error"].number, 2e-4);
  EXPECT_GT(report["clip"]["frames"].number, 2);  // sampled between the keys
}

// Keys at 1/24, 25/24 and 50/24 s (x = t): their offsets 0, 1 and 49/24 s
// have no common divisor near a 24th of a second, so the frames are 1/23.987
// s and the compiler puts the keys at frames 24 and 49, away from their
// times; the last one lies after the clip's duration. The source at its last
// key, 49/24 s from its first, against the clip's line from frame 24 to 49.
TEST(CheckClosedForm, KeysOffTheFrameGrid) {
  Compiled compiled;
  const std::string source = checkFixture("shifted_grid.dae");
  compile(compiled, source, {"-anim", source}, {"-raw", "-disableoptimization"});
  // The frame rate as the decompiler reads it from the file.
  const ZentTest::RunResult dump = ZentTest::runDecompiler({"-skel", compiled.skeleton, "-anim", compiled.animation});
  const size_t at = dump.out.find("Sample Frequency:");
  ASSERT_NE(at, std::string::npos) << dump.out;
  const double period = 1.0 / std::stod(dump.out.substr(at + 17));
  EXPECT_NEAR(period, 1.0 / 23.9865, 1e-5);
  const double v0 = 0.04166667f, v1 = 1.041667f, v2 = 2.083333f;
  const double lastKey = static_cast<double>(2.083333f - 0.04166667f);
  const double frame24 = 24 * period, frame49 = 49 * period;
  ASSERT_LT(std::fabs(lastKey - frame49), period / 2);
  ASSERT_GT(frame49, lastKey);
  const double clipAtLastKey = v1 + (lastKey - frame24) * (v2 - v1) / (frame49 - frame24);
  const double expected = v2 - clipAtLastKey;  // about 0.00108

  const JsonValue report = checkJson(compiled, source);
  const JsonValue& root = jointNamed(report, "root");
  EXPECT_NEAR(root["translation"]["max"].number, expected, 2e-6);
  EXPECT_NEAR(root["translation"]["time"].number, lastKey, 1e-3);
  EXPECT_NEAR(report["clip"]["max_object_error_at_keys"]["max"].number, expected, 2e-6);
  EXPECT_GT(expected, 1e-3);
  (void)v0;
}

// A morph weight 0, 1, 0 at 0, 1, 2 s compiled with a tolerance that takes
// it for 0 everywhere: 1 off at 1 s, in the report and against its limit.
TEST(CheckClosedForm, UserChannel) {
  Compiled compiled;
  const std::string source = checkFixture("morph_weight_peak.dae");
  const std::string channels = compiled.folder.file("channels.txt");
  ZentTest::writeText(channels, "Face.Smile\n");
  compile(compiled, source, {"-anim", source}, {"-optimizertolerance", "2"}, {"-userchannels", channels});
  const JsonValue report = checkJson(compiled, source);
  ASSERT_EQ(report["user_channels"].items.size(), 1u);
  EXPECT_EQ(report["user_channels"][0]["name"].text, "Face/Smile");
  EXPECT_NEAR(report["user_channels"][0]["max"].number, 1.0, 1e-7);
  EXPECT_NEAR(report["user_channels"][0]["time"].number, 1.0, 1e-7);
  EXPECT_NEAR(report["clip"]["max_user_channel_error"].number, 1.0, 1e-7);

  ZentTest::RunResult gate = runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source,
                                       "-maxerror", "0", "-maxusererror", "0.999"});
  EXPECT_EQ(gate.exitCode, 1);
  const size_t row = gate.out.find("\nFace/Smile ");
  ASSERT_NE(row, std::string::npos) << gate.out;
  EXPECT_NE(gate.out.find(" 1.000000      1\n", row), std::string::npos) << gate.out;
  EXPECT_NE(gate.out.find("Failed: error 1 of user channel Face/Smile at frame 1 exceeds -maxusererror 0.999\n"),
            std::string::npos)
      << gate.out;
  EXPECT_EQ(runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source, "-maxusererror",
                      "1"}).exitCode,
            0);
}

// The additive clip applied to the base's pose gives the animation back; the
// same clip read as an absolute one is refused: it holds the child at the
// translation (0, 0, 0) of "no change" where the document has it at (0, 1, 0).
TEST(CheckClosedForm, AdditiveClipOnItsBase) {
  Compiled compiled;
  const std::string base = checkFixture("additive_turn_base.dae");
  const std::string source = checkFixture("additive_turn.dae");
  compile(compiled, source, {"-additiveanim", base, source}, {"-raw", "-disableoptimization"});
  const JsonValue onBase = checkJson(compiled, source, {"-base", base});
  EXPECT_EQ(onBase["base"].text, base);
  EXPECT_EQ(onBase["kind"].text, "additive");
  EXPECT_LT(onBase["clip"]["max_object_error"].number, 1e-6);
  EXPECT_LT(onBase["clip"]["max_rotation_deg"].number, 1e-4);
  EXPECT_LT(onBase["clip"]["max_translation"].number, 1e-6);

  ZentTest::RunResult alone = runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source});
  EXPECT_EQ(alone.exitCode, 2);
  EXPECT_EQ(alone.out, "Failed: check(34)\n");
  EXPECT_NE(alone.err.find("joint 'child' at translation (0, 0, 0) where " + source + " has it at (0, 1, 0)"),
            std::string::npos)
      << alone.err;
}

// A self-additive clip is the document's motion relative to its first
// frame: checked as one it is exact; read as absolute, or as additive on a
// base it was not made on, it is refused with the option that fits.
TEST(CheckClosedForm, SelfAdditiveClip) {
  Compiled compiled;
  const std::string source = checkFixture("additive_turn.dae");
  compile(compiled, source, {"-selfadditiveanim", source}, {"-raw", "-disableoptimization"});
  const JsonValue report = checkJson(compiled, source, {"-selfadditive"});
  EXPECT_EQ(report["kind"].text, "self-additive");
  EXPECT_LT(report["clip"]["max_object_error"].number, 1e-6);
  EXPECT_LT(report["clip"]["max_rotation_deg"].number, 1e-4);

  ZentTest::RunResult absolute = runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source});
  EXPECT_EQ(absolute.exitCode, 2);
  EXPECT_EQ(absolute.out, "Failed: check(34)\n");

  ZentTest::RunResult onOtherBase = runCheck({"-skel", compiled.skeleton, "-anim", compiled.animation, "-source",
                                              source, "-base", checkFixture("additive_turn_base.dae")});
  EXPECT_EQ(onOtherBase.exitCode, 2);
  EXPECT_EQ(onOtherBase.out, "Failed: check(34)\n");
  EXPECT_NE(onOtherBase.err.find("check it with -selfadditive"), std::string::npos) << onOtherBase.err;
}

}  // namespace
