// The animation compiler entry: checks before anything is written, the work
// on copies, per-track tolerances, the re-check of interpolated stored values
// and a round trip through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/encoding/bitpacking.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "support/test_support.h"
#include "support/animation_scene.h"

using namespace Zent::Tools;

namespace {

using ZentTest::key;
using Scene = ZentTest::BoundClip;
constexpr float PERIOD = ZentTest::CLIP_PERIOD;
// Non-finite inputs for the rejection cases. A comparison such as error > NaN is false, so a NaN
// tolerance would let any error pass if it were not refused up front.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// A small animated scene: two found joints and one missing joint, one user channel.
Scene movingScene() {
  // Three joints, one user channel and 40 frames. The count cases below rely on these numbers: a
  // tolerance list must have three entries for a joint kind and one for the user channel.
  Scene scene(3, 1, 40);
  JointAnimation& first = scene.animation.jointAnimations[0];
  JointAnimation& second = scene.animation.jointAnimations[1];
  // Weight zero marks joint 2 as the missing joint. It also gets no keys, and the round trip
  // expects both the zero weight and the empty key list to come back.
  scene.animation.jointAnimations[2].weight = 0.0f;
  for (uint32_t f = 0; f < 40; ++f) {
    float t = static_cast<float>(f) * PERIOD;
    float a = 0.025f * static_cast<float>(f);
    // A turn about z by twice a, so x and y stay zero and sin² + cos² keeps the quaternion at unit
    // length. At frame 39 a is 0.975.
    first.rotationKeys.push_back(key(t, 0, 0, std::sin(a), std::cos(a)));
    first.translationKeys.push_back(key(t, 0.1f * static_cast<float>(f), 0, 1, 1));
    // The same scale in each frame, so this track holds 40 equal keys beside the moving ones.
    first.scaleKeys.push_back(key(t, 2, 2, 2, 1));
    float b = 0.5f * std::sin(0.2f * static_cast<float>(f));
    // The axis lies halfway between x and y. The factor 0.70710678 is 1/√2, so the two squared
    // components add up to sin²(b) and the quaternion keeps unit length.
    second.rotationKeys.push_back(key(t, 0.70710678f * std::sin(b), 0.70710678f * std::sin(b), 0, std::cos(b)));
    second.translationKeys.push_back(key(t, 0, 1, 0, 1));
    second.scaleKeys.push_back(key(t, 1 + 0.01f * static_cast<float>(f), 1, 1, 1));
    // A user channel carries its value in x. The other components are zero, which the comparison
    // in the round trip relies on.
    scene.animation.userChannelAnimations[0].keys.push_back(key(t, std::sin(0.3f * static_cast<float>(f)), 0, 0, 0));
  }
  return scene;
}

// What one run left behind: the text of the exception if there was one, and the contents of the
// output file, empty when no file was put in place.
struct Compiled {
  std::string failure;  // the exception text, empty on success
  std::vector<uint8_t> bytes;
};

// Runs the compiler once and turns its runtime_error into text, so a test can check failures and
// successes the same way. The path is where the animation goes; outputName is the name handed to
// the compiler and falls back to the path when empty. The two differ only in the test that makes
// the report fail on its own.
Compiled compile(const Scene& scene, const CompressionInfo& info, const std::string& path, bool stats = false,
                 bool optimize = true, float optimizerTolerance = 0.001f, const std::string& outputName = "") {
  Compiled result;
  OutputFile output;
  // Opened outside the try block, so a destination that can't be opened ends the test with an
  // exception instead of passing for a compiler failure.
  output.openOrRaise(path);
  AnimationCompileSettings settings;
  settings.stats = stats;
  settings.compression = info;
  settings.optimize = optimize;
  settings.optimizerTolerance = optimizerTolerance;
  try {
    compileAnimation(outputName.empty() ? path : outputName, output, scene.animation, scene.skeleton, settings);
  } catch (const std::runtime_error& e) {
    result.failure = e.what();
  }
  // Read while the output object is still in scope, so the compiler must have put the finished
  // file in place before it returns. A refused compilation leaves no file, and bytes stays empty.
  if (std::filesystem::exists(path)) result.bytes = ZentTest::readBytes(path);
  return result;
}

// Little-endian reads from the compiled file. at() checks the range, so a file that is too short
// throws instead of reading past the end.
uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
// Offsets in the file are signed and relative to the position of the field that holds them: a
// field at byte 80 holding 40 leads to byte 120. The cast to int32_t keeps negative offsets
// working.
size_t target(const std::vector<uint8_t>& b, size_t field) { return field + static_cast<int32_t>(u32(b, field)); }
// The field at byte 56 leads to a table with 8 bytes per frame set, whose second word is the
// position of the set counted from the start of the file. For index 1 that word lies 12 bytes into
// the table.
size_t frameSetPosition(const std::vector<uint8_t>& b, size_t index) { return u32(b, target(b, 56) + 8 * index + 4); }

}  // namespace

// Each case spoils a valid scene and expects one identifier. Cases with two mismatches pin down
// the order of the checks, since the identifier of the earlier check must win.
TEST(CompileAnimation, ChecksRunInOrderAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(Scene&, CompressionInfo&)> change;
    const char* identifier;
    const char* message;
  };
  const char* smallest3 = "COMPRESSION_TYPE_SMALLEST_3 is not a valid compression mode for non-rotation channels\n";
  const Case cases[] = {
      {"translation smallest-three", [](Scene&, CompressionInfo& i) { i.compressionTypes[TrackKind::Translation] = 1; },
       "libzentanimtool_animation(2860)", smallest3},
      {"scale smallest-three", [](Scene&, CompressionInfo& i) { i.compressionTypes[TrackKind::Scale] = 1; },
       "libzentanimtool_animation(2860)", smallest3},
      {"user smallest-three before the joint count",
       [](Scene& s, CompressionInfo& i) {
         // Both the compression type and the joint count are wrong here. Identifier 2860 shows
         // that the compression types are looked at first.
         i.compressionTypes[TrackKind::User] = 1;
         s.skeleton.numJoints = 4;
       },
       "libzentanimtool_animation(2860)", smallest3},
      {"joint count before user count",
       [](Scene& s, CompressionInfo&) {
         // Four joints against three animated ones, and no user channels against one. Identifier
         // 2863 instead of 2864 puts the joint count first.
         s.skeleton.numJoints = 4;
         s.skeleton.numUserChannels = 0;
       },
       "libzentanimtool_animation(2863)", ""},
      {"user channel count before tolerance lists",
       [](Scene& s, CompressionInfo& i) {
         // The user channel count is off and the rotation list has one entry for three joints. The
         // count has to be reported before the list.
         s.skeleton.numUserChannels = 2;
         i.channelTolerances[TrackKind::Rotation] = {0.1f};
       },
       "libzentanimtool_animation(2864)", ""},
      {"rotation tolerances",
       [](Scene&, CompressionInfo& i) {
         // Two entries for three joints. A list must match the track count exactly or be left
         // empty, in which case the default tolerance applies.
         i.channelTolerances[TrackKind::Rotation] = {0.1f, 0.1f};
       },
       "libzentanimtool_animation(2892)", ""},
      {"translation tolerances",
       [](Scene&, CompressionInfo& i) { i.channelTolerances[TrackKind::Translation] = {0.1f}; },
       "libzentanimtool_animation(2897)", ""},
      {"scale tolerances",
       [](Scene&, CompressionInfo& i) {
         // Four entries for three joints: a list that is too long is refused just like one that is
         // too short.
         i.channelTolerances[TrackKind::Scale] = {1, 1, 1, 1};
       },
       "libzentanimtool_animation(2902)", ""},
      {"user tolerances",
       [](Scene&, CompressionInfo& i) {
         i.channelTolerances[TrackKind::User] = {1, 1};
       },
       "libzentanimtool_animation(2907)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = movingScene();
    CompressionInfo info = ZentTest::unlimitedBuffer();
    c.change(scene, info);
    // A fresh directory for each case, so a file left by an earlier case can't influence the
    // existence checks.
    ZentTest::TempDir dir;
    ZentTest::CapturedMessages messages;
    // Statistics are switched on so that a report would be written too, which gives the check on
    // the .txt file something to catch.
    Compiled result = compile(scene, info, dir.file("walk.anim"), true);
    EXPECT_EQ(result.failure, c.identifier);
    // The text must match exactly. For the count and list cases it is empty, so these failures are
    // known by their identifier alone.
    EXPECT_EQ(messages.err(), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.file("walk.anim")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("walk.anim.txt")));
  }
}

// Tolerance tests fail only when an error exceeds the tolerance, which NaN
// never does; counts above 16 bits would be cut in the header. Both are
// refused before anything is written.
TEST(CompileAnimation, RejectsNonFiniteInputAndOversizedCounts) {
  // The change also takes the optimizer tolerance by reference, because that value belongs to the
  // compile settings and is not part of the scene or the compression info.
  struct Case {
    const char* name;
    std::function<void(Scene&, CompressionInfo&, float&)> change;
    const char* identifier;
    const char* message;
  };
  const Case cases[] = {
      {"optimizer tolerance", [](Scene&, CompressionInfo&, float& t) { t = NaN; }, "libzentanimtool_animation(2880)",
       "Error: optimizer tolerance is not a finite number\n"},
      {"-tolerance nan", [](Scene&, CompressionInfo& i, float&) { i.defaultTolerances = PerKind<float>::all(NaN); },
       "libzentanimtool_animation(2881)", "Error: default rotation tolerance is not a finite number\n"},
      {"per-joint tolerance",
       [](Scene&, CompressionInfo& i, float&) {
         // One infinite entry between two valid ones, so the message must name joint 1 and not
         // merely the list.
         i.channelTolerances[TrackKind::Scale] = {0.1f, INF, 0.1f};
       },
       "libzentanimtool_animation(2881)", "Error: scale tolerance of joint 1 is not a finite number\n"},
      {"per-user-channel tolerance",
       [](Scene&, CompressionInfo& i, float&) { i.channelTolerances[TrackKind::User] = {NaN}; },
       "libzentanimtool_animation(2881)", "Error: tolerance of user channel 0 is not a finite number\n"},
      {"base pose", [](Scene& s, CompressionInfo&, float&) { s.skeleton.basePose[2].translation[1] = NaN; },
       "libzentanimtool_animation(2885)", "Error: base pose of joint 2 is not finite\n"},
      {"zero base pose rotation", [](Scene& s, CompressionInfo&, float&) { s.skeleton.basePose[1].rotation[3] = 0; },
       "libzentanimtool_animation(2886)", "Error: base pose rotation of joint 1 has no length\n"},
      {"key value",
       [](Scene& s, CompressionInfo&, float&) { s.animation.jointAnimations[1].scaleKeys[5].value[0] = NaN; },
       "libzentanimtool_animation(2887)", "Error: scale key 5 of joint 1 is not finite\n"},
      {"key time", [](Scene& s, CompressionInfo&, float&) { s.animation.userChannelAnimations[0].keys[3].time = INF; },
       "libzentanimtool_animation(2887)", "Error: key 3 of user channel 0 is not finite\n"},
      {"zero rotation key",
       [](Scene& s, CompressionInfo&, float&) {
         // All four components become zero. Such a key is finite and passes the finiteness check,
         // but it can't be normalised.
         for (float& v : s.animation.jointAnimations[0].rotationKeys[7].value) v = 0;
       },
       "libzentanimtool_animation(2888)", "Error: rotation key 7 of joint 0 has no length\n"},
      {"weight", [](Scene& s, CompressionInfo&, float&) { s.animation.jointAnimations[2].weight = NaN; },
       "libzentanimtool_animation(2889)", "Error: weight of joint 2 is not finite\n"},
      {"frames", [](Scene& s, CompressionInfo&, float&) { s.animation.numFrames = 65536; },
       "libzentanimtool_animation(2872)", "Error: too many frames (65536), a binary animation holds at most 65535\n"},
      {"joints",
       [](Scene& s, CompressionInfo&, float&) {
         // The skeleton and the animation grow together, so that the mismatch check (2863) has
         // nothing to report and the size limit is reached. 65536 needs 17 bits; cut to 16 it
         // would read as 0.
         s.skeleton.numJoints = 65536;
         s.animation.jointAnimations.resize(65536);
       },
       "libzentanimtool_animation(2870)", "Error: too many joints (65536), a binary animation holds at most 65535\n"},
      {"user channels",
       [](Scene& s, CompressionInfo&, float&) {
         // Both sides grow here as well, to keep the user channel mismatch (2864) out of the way.
         s.skeleton.numUserChannels = 65536;
         s.animation.userChannelAnimations.resize(65536);
       },
       "libzentanimtool_animation(2871)",
       "Error: too many user channels (65536), a binary animation holds at most 65535\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = movingScene();
    CompressionInfo info = ZentTest::unlimitedBuffer();
    // Bit packing picks its bit counts by tolerance, so the tolerance cases run with an encoding
    // that would really use those numbers.
    info.compressionTypes[TrackKind::Translation] = info.compressionTypes[TrackKind::Scale] =
        COMPRESSION_TYPE_BITPACKED;
    float optimizerTolerance = 0.001f;
    // Applied last, so a case has the final word over the defaults set above.
    c.change(scene, info, optimizerTolerance);
    ZentTest::TempDir dir;
    ZentTest::CapturedMessages messages;
    Compiled result = compile(scene, info, dir.file("walk.anim"), true, true, optimizerTolerance);
    EXPECT_EQ(result.failure, c.identifier);
    EXPECT_EQ(messages.err(), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.file("walk.anim")));
  }
}

// The input scene must come back unchanged even though the compiler normalises rotations and
// reduces keys along the way.
TEST(CompileAnimation, WorksOnCopiesAndAcceptsRawRotations) {
  Scene scene = movingScene();
  // Not unit length: the compiler normalises its own copy only.
  for (AnimationKey& k : scene.animation.jointAnimations[0].rotationKeys)
    for (float& v : k.value) v *= 2;
  // Taken after the doubling, so it holds the rotations of length 2 that the scene must still have
  // after compiling.
  const Animation before = scene.animation;
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_NONE;  // -raw
  ZentTest::TempDir dir;
  Compiled result = compile(scene, info, dir.file("walk.anim"));

  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(u32(result.bytes, 44), 16u);
  // Key reduction is on by default in the helper, so equal key counts show that it worked on a
  // copy. Rotation values are compared exactly, because normalising the caller's keys would halve
  // them.
  for (size_t j = 0; j < before.jointAnimations.size(); ++j) {
    const JointAnimation& a = before.jointAnimations[j];
    const JointAnimation& b = scene.animation.jointAnimations[j];
    ASSERT_EQ(a.rotationKeys.size(), b.rotationKeys.size());
    ASSERT_EQ(a.translationKeys.size(), b.translationKeys.size());
    for (size_t k = 0; k < a.rotationKeys.size(); ++k)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(a.rotationKeys[k].value[c], b.rotationKeys[k].value[c]);
  }
}

TEST(CompileAnimation, PerTrackToleranceListReplacesTheDefault) {
  Scene scene = movingScene();
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Translation] = COMPRESSION_TYPE_BITPACKED;
  ZentTest::TempDir dir;
  Compiled defaults = compile(scene, info, dir.file("a.anim"));
  // Loosens joint 0 alone, from the default to 0.05. The list still needs an entry for joint 2,
  // although that joint has no keys.
  info.channelTolerances[TrackKind::Translation] = {0.05f, 0.001f, 0.001f};
  Compiled coarse = compile(scene, info, dir.file("b.anim"));
  ASSERT_EQ(defaults.failure, "");
  ASSERT_EQ(coarse.failure, "");
  // Words: the constant PackingSpec, then joint 0's animated translation.
  size_t specs = target(defaults.bytes, 80);
  PackingSpec fine = unpackSpecWord(u32(defaults.bytes, specs + 4));
  // The same word is read from the second file. Its offset is looked up again, since the narrower
  // packing may move what lies in front of it.
  PackingSpec wide = unpackSpecWord(u32(coarse.bytes, target(coarse.bytes, 80) + 4));
  // A wider error margin must be met with fewer bits. Equal widths would mean that the list was
  // ignored.
  EXPECT_LT(valueWidth(TrackKind::Translation, wide), valueWidth(TrackKind::Translation, fine));
}

// Parses the report back into label and number pairs, then checks it against the size of the file
// it describes.
TEST(CompileAnimation, WritesTheStatisticsReportBesideTheAnimation) {
  Scene scene = movingScene();
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_BITPACKED;
  ZentTest::TempDir dir;
  Compiled result = compile(scene, info, dir.file("walk.anim"), true);
  ASSERT_EQ(result.failure, "");
  std::string report = ZentTest::readText(dir.file("walk.anim.txt"));

  // Every line that ends in a number, by its label.
  std::map<std::string, long> numbers;
  long sum = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    // Lines with a byte count have a tab right after the number, while plain counts start with
    // "Num " and end with the number. Other lines, such as headings, are skipped.
    size_t end = line.find('\t');
    bool counter = end != std::string::npos;
    if (!counter) end = line.size();
    if (end < 8 || (!counter && line.compare(0, 4, "Num ") != 0)) continue;
    // The number fills the eight columns before end. With a tab at index 40 it is read from 32 to
    // 39, and the search for the end of the label starts at 31 and runs back over the padding.
    long value = std::stol(line.substr(end - 8, 8));
    numbers[line.substr(0, line.find_last_not_of(' ', end - 9) + 1)] = value;
    // Only byte counts go into the sum; the "Num" lines count things and would spoil it.
    if (counter) sum += value;
  }
  // The seventeen byte counts (padding included) add up to the total, which is the file size.
  size_t totalAt = report.find("(total = ");
  ASSERT_NE(totalAt, std::string::npos);
  // The searched text is nine characters long, so the number starts at totalAt + 9, and stol stops
  // at the first character that is not a digit.
  EXPECT_EQ(std::stol(report.substr(totalAt + 9)), static_cast<long>(result.bytes.size()));
  EXPECT_EQ(sum, static_cast<long>(result.bytes.size()));
  // Seventeen byte counts and twelve "Num" lines. Two lines with the same label would share one
  // map entry and make this fail.
  EXPECT_EQ(numbers.size(), 17u + 12u);
  EXPECT_EQ(numbers["Header"], 96);
  EXPECT_EQ(numbers["Num frames"], 40);
  // Frame 0 starts a set that takes frames 1 to 38, and the last frame, 39, has a set of its own.
  // At 8 bytes per set the table below takes 16 bytes.
  EXPECT_EQ(numbers["Num framesets"], 2);
  EXPECT_EQ(numbers["Frameset dma array"], 16);
  EXPECT_EQ(numbers["Num joints"], 3);
  EXPECT_EQ(numbers["Num animated rotations"], 2);
  // Rotation PackingSpecs: the constant PackingSpec and one per animated rotation.
  EXPECT_EQ(numbers["Packing specs"], 12);
}

// The animation and its report are put in place together or not at all.
TEST(CompileAnimation, ReportThatCannotBeOpenedLeavesTheAnimationUnwritten) {
  Scene scene = movingScene();
  ZentTest::TempDir dir;
  ZentTest::CapturedMessages messages;
  // The animation itself goes to a directory that exists, while the name given to the compiler
  // points into one that does not. The report takes its place from that name, so it is the report
  // alone that can't be opened.
  Compiled result = compile(scene, ZentTest::unlimitedBuffer(), dir.file("walk.anim"), true, true, 0.001f,
                            dir.file("missing/walk.anim"));
  EXPECT_EQ(result.failure, "libzentanimtool_animation(3991)");
  const std::string report = dir.file("missing/walk.anim.txt");
  // The system's own wording for ENOENT is asked for at run time, because it differs between
  // platforms.
  EXPECT_EQ(messages.err(), "Cannot write " + report + ": " + std::generic_category().message(ENOENT) +
                                "\nError: can't open file: " + report + " .\n");
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("walk.anim")));
}

// Keys at frames 0, 7, 50 and 200 with x = 0, 10, 10, 0: the PackingSpec chosen for
// the keys alone holds 0 and 10 but not the value 4.733 that frame set 1
// stores for frame 129. The compiler widens the PackingSpec until it does.
TEST(CompileAnimation, InterpolatedInitialValuesStayWithinTolerance) {
  Scene scene(1, 0, 201);
  std::vector<AnimationKey>& keys = scene.animation.jointAnimations[0].translationKeys;
  // Four keys over 201 frames. Frame sets start at 0, 129 and 200, and 129 is the one start
  // without a key.
  for (auto [frame, x] : {std::pair{0, 0.0f}, {7, 10.0f}, {50, 10.0f}, {200, 0.0f}})
    keys.push_back(key(static_cast<float>(frame) * PERIOD, x, 0, 0, 1));
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Translation] = COMPRESSION_TYPE_BITPACKED;
  const float tolerance = info.defaultTolerances[TrackKind::Translation];

  float atFrame129[4];
  // (129 - 50) / (200 - 50) is about 0.527, so x falls from 10 to about 4.733.
  float x = (129 * PERIOD - keys[2].time) / (keys[3].time - keys[2].time);
  interpolateLinear(keys[2], keys[3], x, atFrame129);
  PackingSpec keysOnly = startingPackingSpec(TrackKind::Translation);
  // Chosen from the four keys alone, which is the packing the compiler would start from without
  // looking at the frame sets.
  findPackingSpec(keys, keysOnly, tolerance, false);
  ASSERT_FALSE(passesTolerance(&atFrame129, 1, keysOnly, tolerance, false));  // the example is live

  ZentTest::TempDir dir;
  Compiled result = compile(scene, info, dir.file("walk.anim"));
  ASSERT_EQ(result.failure, "");
  ASSERT_EQ(u16(result.bytes, 18), 3u);  // frame sets at 0, 129 and 200
  // The first word belongs to the constant channels, the second to the single animated
  // translation.
  PackingSpec stored = unpackSpecWord(u32(result.bytes, target(result.bytes, 80) + 4));
  size_t block = frameSetPosition(result.bytes, 1);
  // Packed data starts 32 bytes into the frame set, and its second word tells where the
  // translations begin. With one joint, the first value read there is the initial value for frame
  // 129.
  BitReader reader(result.bytes.data() + block + 32, u32(result.bytes, block + 4));
  float decoded[4];
  readPacked(reader, TrackKind::Translation, stored, decoded);
  EXPECT_NEAR(decoded[0], atFrame129[0], tolerance);
}

// Two rotation keys 2 degrees apart are blended linearly, so the value stored
// for frame 129 falls short of unit length by more than a tight tolerance. No
// packing can store that shortfall; the packing is held to the value's unit
// round trip instead, and the compilation goes through.
TEST(CompileAnimation, InterpolatedRotationsAreHeldToTheirUnitRoundTrip) {
  Scene scene(1, 0, 201);
  // Quaternions hold half the angle, so a turn of 2 degrees uses the sine and cosine of 1 degree,
  // about 0.01745 radians.
  const float half = 3.14159265f / 180.0f;  // half of 2 degrees
  scene.animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1),
                                                     key(200 * PERIOD, 0, std::sin(half), 0, std::cos(half))};
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_BITPACKED;
  info.defaultTolerances[TrackKind::Rotation] = 1e-5f;

  const std::vector<AnimationKey>& keys = scene.animation.jointAnimations[0].rotationKeys;
  float atFrame129[4];
  // The blend factor is 0.645. Linear blending shortens the result by about 0.645 * 0.355 * (1 -
  // cos 1°), which is roughly 3.5e-5.
  interpolateRotation(keys[0], keys[1], (129 * PERIOD) / (200 * PERIOD), atFrame129);
  float length = std::sqrt(atFrame129[0] * atFrame129[0] + atFrame129[1] * atFrame129[1] +
                           atFrame129[2] * atFrame129[2] + atFrame129[3] * atFrame129[3]);
  ASSERT_GT(1 - length, 2e-5f);  // the shortfall exceeds the tolerance

  ZentTest::TempDir dir;
  // Key reduction is off, so the two keys reach the packing as written here.
  Compiled result = compile(scene, info, dir.file("walk.anim"), false, false);
  ASSERT_EQ(result.failure, "");
  PackingSpec stored = unpackSpecWord(u32(result.bytes, target(result.bytes, 80) + 4));
  size_t block = frameSetPosition(result.bytes, 1);
  // Rotations begin where the first word of the frame set says; the translation test above uses
  // the second word.
  BitReader reader(result.bytes.data() + block + 32, u32(result.bytes, block));
  float decoded[4];
  readPacked(reader, TrackKind::Rotation, stored, decoded);
  // Brings the expected value to unit length first, since the stored one is compared as a rotation
  // after its unit round trip.
  for (float& v : atFrame129) v /= length;
  // The tolerance plus the shortfall, together about 4.5e-5 here.
  EXPECT_LE(rotationError(decoded, atFrame129), 1e-5f + (1 - length));
}

// When every stored value is a key the PackingSpec stays the one chosen for the keys.
TEST(CompileAnimation, PackingOfKeyedFrameSetStartsIsKept) {
  Scene scene(1, 0, 300);
  std::vector<AnimationKey>& keys = scene.animation.jointAnimations[0].translationKeys;
  // With a key at every frame, the frame sets starting at 0, 129, 258 and 299 all begin on a key,
  // so there is no interpolated value to widen the packing for.
  for (uint32_t f = 0; f < 300; ++f)
    keys.push_back(key(static_cast<float>(f) * PERIOD, std::sin(0.05f * static_cast<float>(f)), 0, 0, 1));
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Translation] = COMPRESSION_TYPE_BITPACKED;
  PackingSpec expected = startingPackingSpec(TrackKind::Translation);
  findPackingSpec(keys, expected, info.defaultTolerances[TrackKind::Translation], false);

  ZentTest::TempDir dir;
  // Key reduction stays off because the expected packing was worked out from the full list of
  // keys.
  Compiled result = compile(scene, info, dir.file("walk.anim"), false, false);
  ASSERT_EQ(result.failure, "");
  // Compares the packed words, so any difference in the chosen bit layout shows up, not just a
  // different total width.
  EXPECT_EQ(u32(result.bytes, target(result.bytes, 80) + 4), packSpecWord(expected));
}

// Compile in each encoding, read the file back and compare every decoded key
// with the source sample of its frame: within the encoding's tolerance plus
// the key reduction's.
TEST(CompileAnimation, RoundTripThroughTheReader) {
  // One encoding for rotations and one shared by translations, scales and user channels. The bound
  // is the error allowed for the encoding alone.
  struct Mode {
    const char* name;
    uint32_t rotation, others;
    float bound;
  };
  const float optimizerTolerance = 0.001f;
  const Mode modes[] = {{"raw", COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, 1e-5f},
                        {"smallest-three", COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, 2e-4f},
                        {"bit-packed", COMPRESSION_TYPE_BITPACKED, COMPRESSION_TYPE_BITPACKED, 0.001f}};
  const Scene scene = movingScene();
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    CompressionInfo info = ZentTest::unlimitedBuffer();
    info.compressionTypes = {{mode.rotation, mode.others, mode.others, mode.others}};
    ZentTest::TempDir dir;
    Compiled result = compile(scene, info, dir.file("walk.anim"), false, true, optimizerTolerance);
    ASSERT_EQ(result.failure, "");

    LoadedAnimation loaded;
    EXPECT_FALSE(readAnimationBinary(result.bytes.data(), result.bytes.size(), scene.skeleton, loaded));
    Animation decoded;
    decodeAnimation(loaded, scene.skeleton, decoded);
    ASSERT_EQ(decoded.jointAnimations.size(), 3u);
    ASSERT_EQ(decoded.userChannelAnimations.size(), 1u);
    EXPECT_EQ(decoded.jointAnimations[2].weight, 0.0f);

    // The two error sources add up, with a little room for float rounding: 0.001 + 0.001 + 0.00001
    // for the bit-packed mode.
    const float bound = mode.bound + optimizerTolerance + 1e-5f;
    // The source has a key at each frame, so a frame number indexes it directly. The decoded list
    // may be shorter because key reduction drops keys, so the loop runs over the decoded keys. A
    // failed ASSERT leaves just this lambda, and the remaining tracks are still compared.
    auto compare = [&](const std::vector<AnimationKey>& source, const std::vector<AnimationKey>& read, bool rotation,
                       bool user, const char* what) {
      SCOPED_TRACE(what);
      ASSERT_FALSE(read.empty());
      for (const AnimationKey& k : read) {
        // Rounding recovers the frame number from a time that may be slightly off its exact
        // multiple of the period.
        size_t frame = static_cast<size_t>(std::lround(k.time / PERIOD));
        ASSERT_LT(frame, source.size());
        float value[4] = {k.value[0], k.value[1], k.value[2], k.value[3]};
        // Just x counts for a user channel, so the other components are cleared to match the zeros
        // in the source.
        if (user) value[1] = value[2] = value[3] = 0;
        float error = rotation ? rotationError(value, source[frame].value) : vectorError(value, source[frame].value);
        EXPECT_LE(error, bound) << "frame " << frame;
      }
    };
    // Joint 2 is left out because it has no keys and would fail the check for an empty list. It
    // gets its own check at the end.
    for (size_t j = 0; j < 2; ++j) {
      const JointAnimation& source = scene.animation.jointAnimations[j];
      const JointAnimation& read = decoded.jointAnimations[j];
      compare(source.rotationKeys, read.rotationKeys, true, false, "rotation");
      compare(source.translationKeys, read.translationKeys, false, false, "translation");
      compare(source.scaleKeys, read.scaleKeys, false, false, "scale");
    }
    compare(scene.animation.userChannelAnimations[0].keys, decoded.userChannelAnimations[0].keys, false, true, "user");
    EXPECT_TRUE(decoded.jointAnimations[2].rotationKeys.empty());
  }
}
