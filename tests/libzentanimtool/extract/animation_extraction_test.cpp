// Animation extraction from small COLLADA documents, and the -anim and
// additive modes end to end through the built compiler.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace {

using Zent::Tools::Animation;
using Zent::Tools::AnimationKey;
using Zent::Tools::Skeleton;
using ZentTest::fixture;
using ZentTest::readBytes;
using ZentTest::runCompiler;
using ZentTest::TempDir;

std::string compilerFixture(const std::string& name) { return fixture("compiler/" + name); }

// Runs the skeleton half of the pipeline on a document and keeps the skeleton; the hash list
// filled on the way is dropped. With the default empty joint name the settings stay as they would
// be without -locojoint.
Skeleton bindSkeletonOf(const std::string& name, const std::string& locomotionJoint = "") {
  Zent::Tools::HashList hashes;
  Zent::Extract::ExtractionSettings settings;
  settings.locomotionJoint = locomotionJoint;
  return Zent::Pipeline::extractSkeleton(Zent::Source::file(compilerFixture(name)), settings, hashes).skeleton;
}

// What extract() hands back: the animation, together with the messages printed up to its end, so
// that a test can compare the two.
struct Extraction {
  Animation animation;
  std::string out, err;
};

// Two skeletons meet here: `bind` comes from the caller and may belong to another document, while
// `scene` is always extracted from the document being animated. Tests rely on this to give the
// bind skeleton a joint that the document lacks.
Extraction extract(const std::string& name, const Skeleton& bind, const std::string& locomotionJoint = "",
                   bool verbose = false) {
  Zent::Tools::HashList hashes;
  // Opened before the load, so messages from loading, skeleton extraction and animation extraction
  // all land in the result.
  ZentTest::CapturedMessages messages;
  Zent::Scene::Document document;
  if (!Zent::Collada::loadColladaDocument(compilerFixture(name), document)) throw std::runtime_error("cannot load " + name);
  Zent::Extract::ExtractionSettings settings;
  settings.locomotionJoint = locomotionJoint;
  const Skeleton scene = Zent::Extract::extractSkeletonFromDocument(document, settings, hashes).skeleton;
  // Set only after the scene skeleton is extracted. Set earlier, the skeleton step would run
  // verbose as well, and a test comparing the whole of `out` with the animation's listing could
  // see extra lines.
  settings.verbose = verbose;
  Extraction result;
  result.animation = Zent::Extract::extractAnimation(document, bind, scene, settings, hashes);
  result.out = messages.out();
  result.err = messages.err();
  return result;
}

// Turns a failure into a comparable string: the text of a std::runtime_error, or "(no failure)"
// when the action returns. An exception of another type is not caught here and fails the calling
// test. The tests read the error text of extract() through this capture too, since a throw
// discards the result that would have carried it.
std::string failureOf(const std::function<void()>& action, std::string* err = nullptr) {
  ZentTest::CapturedMessages messages;
  std::string identifier = "(no failure)";
  try {
    action();
  } catch (const std::runtime_error& error) {
    identifier = error.what();
  }
  // After the try block, so the messages are handed over whether the action failed or not.
  if (err) *err = messages.err();
  return identifier;
}

std::vector<float> timesOf(const std::vector<AnimationKey>& keys) {
  std::vector<float> times;
  for (const AnimationKey& key : keys) times.push_back(key.time);
  return times;
}

// One component of each key's value in key order. For translations and scales 0 to 2 are x, y and
// z; for rotations 3 is the quaternion's w.
std::vector<float> componentOf(const std::vector<AnimationKey>& keys, int component) {
  std::vector<float> values;
  for (const AnimationKey& key : keys) values.push_back(key.value[component]);
  return values;
}

// One document and the time grid expected from it. Times are in seconds from the start of the
// clip, not from the document's own zero.
struct GridCase {
  const char* name;
  const char* file;
  // Empty when the document has no curves: the joints are then found, but hold no keys.
  std::vector<float> keyTimes;
  float samplePeriod;
  float endTime;
  // Frames count both ends of the clip: the end time divided by the period, rounded, plus one. For
  // example 2 s at 1/24 s gives 48 + 1 = 49.
  uint32_t numFrames;
};

class ExtractedGrid : public testing::TestWithParam<GridCase> {};

// Checks that the keys sit at the times where some curve has a key, while the sample period and
// frame count describe an even grid over the same clip. The two differ: the irregular case has 3
// keys but 8 frames.
TEST_P(ExtractedGrid, KeysAtTheUnionOfCurveTimes) {
  const GridCase& c = GetParam();
  // The bind skeleton comes from the same file, so both joints are found and their weight must be
  // 1, even in the document without animation.
  Animation a = extract(c.file, bindSkeletonOf(c.file)).animation;
  EXPECT_EQ(a.startTime, 0.0f);
  EXPECT_NEAR(a.samplePeriod, c.samplePeriod, 1e-6);
  EXPECT_NEAR(a.endTime, c.endTime, 1e-6);
  EXPECT_EQ(a.numFrames, c.numFrames);
  EXPECT_FALSE(a.hasLocomotionDelta);
  ASSERT_EQ(a.jointAnimations.size(), 2u);
  for (const auto& track : a.jointAnimations) {
    EXPECT_EQ(track.weight, 1.0f);
    // An assertion rather than an expectation, because the loop below indexes the keys by the
    // expected count.
    ASSERT_EQ(track.rotationKeys.size(), c.keyTimes.size());
    for (size_t k = 0; k < c.keyTimes.size(); ++k) EXPECT_NEAR(track.rotationKeys[k].time, c.keyTimes[k], 1e-6);
    // Compared exactly, unlike the rotation times above: the three lists of a joint are sampled at
    // one shared set of times, so no rounding may set them apart.
    EXPECT_EQ(timesOf(track.translationKeys), timesOf(track.rotationKeys));
    EXPECT_EQ(timesOf(track.scaleKeys), timesOf(track.rotationKeys));
  }
}

// Divides for each time instead of adding up a step, so errors do not accumulate and the last
// time, 48 / 24, is exactly 2.
std::vector<float> everyTwentyFourth() {
  std::vector<float> times;
  for (int k = 0; k <= 48; ++k) times.push_back(static_cast<float>(k) / 24.0f);
  return times;
}

// In the irregular case the gaps are 0.5 and 0.2 s, and 0.1 s is the step that divides both: 0.7 /
// 0.1 + 1 = 8 frames. In the merging case the keys at 1 and 1.00015 s both survive, but their tiny
// gap must not set the period, which stays 1 s with 2 frames. Without curves the period falls back
// to 1/30 s and the clip is a single frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractedGrid,
    testing::Values(GridCase{"Irregular", "anim_irregular.dae", {0.0f, 0.5f, 0.7f}, 0.1f, 0.7f, 8},
                    GridCase{"EveryTwentyFourthFromOneSecond", "anim_24fps.dae", everyTwentyFourth(), 1.0f / 24.0f,
                             2.0f, 49},
                    GridCase{"OnlyEnds", "anim_ends_only.dae", {0.0f, 1.0f}, 1.0f, 1.0f, 2},
                    GridCase{"NoAnimation", "anim_static.dae", {}, 1.0f / 30.0f, 0.0f, 1},
                    GridCase{"NearTimesMerge", "anim_merge.dae", {0.0f, 1.0f, 1.00015f}, 1.0f, 1.00015f, 2}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// The sample times are 0, 0.5 and 0.7 s. The root's x has reached 1 by 0.5 s and holds it, while
// the child's x still has its first value 2 at 0.5 s and reaches 3 at 0.7 s. So each joint is also
// sampled at times that come from the other's curve.
TEST(ExtractAnimation, SamplesTheCurvesAtEveryTime) {
  Animation a = extract("anim_irregular.dae", bindSkeletonOf("anim_irregular.dae")).animation;
  // Before its first key and after its last a curve holds its end value.
  EXPECT_EQ(componentOf(a.jointAnimations[0].translationKeys, 0), (std::vector<float>{0, 1, 1}));
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 0), (std::vector<float>{2, 2, 3}));
  // No curve moves the child's y, yet it is written for each sample time with the value the
  // joint's transform has at rest.
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 1), (std::vector<float>{1, 1, 1}));
  // Translation keys carry a fourth component of 1.
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(componentOf(a.jointAnimations[1].rotationKeys, 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(componentOf(a.jointAnimations[1].scaleKeys, 0), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(a.jointAnimations[1].jointNameHash, Zent::Tools::nameHash("child"));
}

// Curves are released once their last reader is sampled: a curve that two
// joints read serves both, and none is left holding keys afterwards.
TEST(ExtractAnimation, CurvesSharedByJointsServeEachAndAreReleasedAfterTheLast) {
  // Spelled out instead of calling extract(), because the document has to outlive the extraction
  // for its curves to be looked at below.
  Zent::Tools::HashList hashes;
  Zent::Scene::Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(compilerFixture("anim_shared_sampler.dae"), document)) << document.lastError();
  const Skeleton scene = Zent::Extract::extractSkeletonFromDocument(document, {}, hashes).skeleton;
  // The scene skeleton also serves as the bind skeleton, so both joints are certain to be found
  // and read the curve.
  const Animation a = Zent::Extract::extractAnimation(document, scene, scene, {}, hashes);
  ASSERT_EQ(a.jointAnimations.size(), 2u);
  // Both joints must show the full 4, 5, 7. Had the curve been emptied after the first joint, the
  // second could not have followed it.
  EXPECT_EQ(componentOf(a.jointAnimations[0].translationKeys, 0), (std::vector<float>{4, 5, 7}));
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 0), (std::vector<float>{4, 5, 7}));
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 1), (std::vector<float>{1, 1, 1}));

  // The nodes and curves belong to `document`; these are plain pointers into it.
  const Zent::Scene::Node* root = document.sceneRoot()->children.at(0);
  const Zent::Scene::Node* child = root->children.at(0);
  const Zent::Scene::Curve* shared = root->transforms.at(0)->animated->curve(0);
  ASSERT_NE(shared, nullptr);
  // The same address, not merely equal contents: this proves that the two joints really read a
  // single curve, without which the values above would say nothing about sharing.
  EXPECT_EQ(child->transforms.at(0)->animated->curve(0), shared);
  // The curve object stays where it is, so pointers to it remain valid; its key times and values
  // are what gets emptied.
  EXPECT_TRUE(shared->times.empty());
  EXPECT_TRUE(shared->values.empty());
}

// The clip has 49 keys a 24th of a second apart, so its last key must read 48 / 24 = 2 s. A start
// offset left in the times would show in both the first and the last key.
TEST(ExtractAnimation, KeyTimesCountFromTheFirstSample) {
  Animation a = extract("anim_24fps.dae", bindSkeletonOf("anim_24fps.dae")).animation;
  const auto& keys = a.jointAnimations[0].translationKeys;
  ASSERT_EQ(keys.size(), 49u);
  EXPECT_EQ(keys.front().time, 0.0f);
  EXPECT_EQ(keys.back().time, 2.0f);
  EXPECT_NEAR(keys.back().value[0], 4.8f, 1e-6);
}

// The tracks follow the bind skeleton, not the document: three joints give three tracks although
// the document has only two of them. The third is still named by its hash, but weighs 0 and has no
// keys.
TEST(ExtractAnimation, JointsMissingFromTheDocumentGetWeightZero) {
  Animation a = extract("anim_irregular.dae", bindSkeletonOf("skeleton_three_joints.dae")).animation;
  ASSERT_EQ(a.jointAnimations.size(), 3u);
  const auto& extra = a.jointAnimations[2];
  EXPECT_EQ(extra.jointNameHash, Zent::Tools::nameHash("extra"));
  EXPECT_EQ(extra.weight, 0.0f);
  EXPECT_TRUE(extra.rotationKeys.empty() && extra.translationKeys.empty() && extra.scaleKeys.empty());
  // The joint before the missing one is unaffected and has its three keys.
  EXPECT_EQ(a.jointAnimations[1].weight, 1.0f);
  EXPECT_EQ(a.jointAnimations[1].rotationKeys.size(), 3u);
}

// Compares the whole output: one line per bind joint with its index and its number of animated
// transforms. The joint missing from the document is listed too, with 0.
TEST(ExtractAnimation, VerboseListsAnimatedTransformsPerJoint) {
  Extraction e = extract("anim_irregular.dae", bindSkeletonOf("skeleton_three_joints.dae"), "", true);
  EXPECT_EQ(e.out, " Animated Joints\n  0\t1 Channels\n  1\t1 Channels\n  2\t0 Channels\n");
}

// The delta is what carries the locomotion joint from its first key to its last. Both the bind
// skeleton and the extraction are given "root"; the last check shows that without it no delta is
// made.
TEST(ExtractAnimation, LocomotionDeltaFromFirstToLastKey) {
  Skeleton bind = bindSkeletonOf("locomotion.dae", "root");
  Animation a = extract("locomotion.dae", bind, "root").animation;
  ASSERT_TRUE(a.hasLocomotionDelta);
  const float* r = a.locomotionDeltaRotation;
  // q and -q are the same rotation, so the sign is chosen to make w non-negative before the
  // components are compared.
  float sign = r[3] < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(sign * r[0], 0.0f, 1e-6);
  // y = w = 0.7071 is the sine and cosine of 45 degrees, a quarter turn about Y.
  EXPECT_NEAR(sign * r[1], 0.70710678f, 1e-6);
  EXPECT_NEAR(sign * r[2], 0.0f, 1e-6);
  EXPECT_NEAR(sign * r[3], 0.70710678f, 1e-6);
  // The translation delta is a difference, so its fourth component is 0, where a translation key
  // has 1.
  EXPECT_EQ(std::vector<float>(a.locomotionDeltaTranslation, a.locomotionDeltaTranslation + 4),
            (std::vector<float>{2, 0, 0, 0}));
  // Without -locojoint there is no delta.
  EXPECT_FALSE(extract("locomotion.dae", bind).animation.hasLocomotionDelta);
}

// The user channels are added to the bind skeleton by hand, each tied to the node "Face" by hash.
// "Smile" is a morph target the document can drive; "Ghost" is the one whose target has no
// geometry.
TEST(ExtractAnimation, MorphWeightsDriveUserChannels) {
  Skeleton bind = bindSkeletonOf("morph_weights.dae");
  for (const char* channel : {"Smile", "Ghost"}) {
    Zent::Tools::UserChannel userChannel;
    userChannel.nodeNameHash = Zent::Tools::nameHash("Face");
    userChannel.channelNameHash = Zent::Tools::nameHash(channel);
    bind.userChannels.push_back(userChannel);
  }
  // The count is stored beside the vector and has to be kept in step with it by whoever adds
  // channels.
  bind.numUserChannels = 2;
  Animation a = extract("morph_weights.dae", bind).animation;
  ASSERT_EQ(a.userChannelAnimations.size(), 2u);
  const auto& smile = a.userChannelAnimations[0];
  EXPECT_EQ(smile.channelNameHash, Zent::Tools::nameHash("Smile"));
  EXPECT_EQ(smile.weight, 1.0f);
  EXPECT_EQ(timesOf(smile.keys), (std::vector<float>{0, 0.5f, 1}));
  // A morph weight is a single number: it goes into the first component and the others stay 0.
  EXPECT_EQ(componentOf(smile.keys, 0), (std::vector<float>{0, 1, 0.25f}));
  EXPECT_EQ(componentOf(smile.keys, 1), (std::vector<float>{0, 0, 0}));
  // The target without a geometry is skipped: no channel, and its key times
  // do not join the grid.
  EXPECT_EQ(a.userChannelAnimations[1].weight, 0.0f);
  EXPECT_TRUE(a.userChannelAnimations[1].keys.empty());
  // The morph curve's times are part of the common grid, so the joints get keys at them as well.
  EXPECT_EQ(timesOf(a.jointAnimations[0].rotationKeys), (std::vector<float>{0, 0.5f, 1}));
}

// The skeleton has joints 0 and 1, so 2 is the first index out of range. The extraction is given
// "root", which the document does have, so the failure can come only from the index in the bind
// skeleton.
TEST(ExtractAnimation, LocomotionIndexOutsideTheBindSkeletonFails) {
  Skeleton bind = bindSkeletonOf("locomotion.dae");
  bind.locomotionJointIndex = 2;
  std::string err;
  EXPECT_EQ(failureOf([&] { extract("locomotion.dae", bind, "root"); }, &err), "animation(380)");
  EXPECT_EQ(err, "Error: the skeleton's locomotion joint index 2 is not one of its 2 joints\n");
  // Without the locomotion flag the index is not used.
  EXPECT_EQ(failureOf([&] { extract("locomotion.dae", bind); }), "(no failure)");
}

// The scene skeleton has to describe the document's own joints: here it has three where the
// document has two. extract() cannot produce this, as it derives the scene skeleton from the
// document. Contrast the bind skeleton, whose extra joints are accepted with weight 0.
TEST(ExtractAnimation, JointCountMismatchFails) {
  Zent::Scene::Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(compilerFixture("anim_irregular.dae"), document));
  Skeleton scene = bindSkeletonOf("skeleton_three_joints.dae");
  Zent::Tools::HashList hashes;
  std::string err;
  EXPECT_EQ(failureOf([&] { Zent::Extract::extractAnimation(document, scene, scene, {}, hashes); }, &err),
            "animation(129)");
  EXPECT_EQ(err, "Error mismatch in number of joints\n");
}

// The document loads without error; it is the extraction that refuses it, before either of the
// empty skeletons matters.
TEST(ExtractAnimation, NoVisualSceneFails) {
  Zent::Scene::Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(compilerFixture("no_scene.dae"), document));
  Skeleton bind;
  Zent::Tools::HashList hashes;
  EXPECT_EQ(failureOf([&] { Zent::Extract::extractAnimation(document, bind, bind, {}, hashes); }), "animation(125)");
}

// A key very far out would need more frames than the format's count allows. The skeleton is
// extracted inside the action as well, but the identifier shows that it is the animation step that
// fails.
TEST(ExtractAnimation, FarKeyTimesFailBeforeSampling) {
  std::string err;
  EXPECT_EQ(failureOf([&] { extract("anim_far_key.dae", bindSkeletonOf("anim_far_key.dae")); }, &err),
            "animation(283)");
  EXPECT_NE(err.find("65535 frames"), std::string::npos) << err;
}

// The compiled animation, decoded against its skeleton.
Animation decode(const std::string& animationPath, const std::string& skeletonPath) {
  // The skeleton is read first, because both reading and decoding the animation take it as an
  // argument.
  std::vector<uint8_t> skeletonBytes = readBytes(skeletonPath);
  Skeleton skeleton;
  Zent::Tools::readSkeletonBinary(skeletonBytes.data(), skeletonBytes.size(), skeleton);
  std::vector<uint8_t> bytes = readBytes(animationPath);
  Zent::Tools::LoadedAnimation loaded;
  Zent::Tools::readAnimationBinary(bytes.data(), bytes.size(), skeleton, loaded);
  Animation animation;
  Zent::Tools::decodeAnimation(loaded, skeleton, animation);
  return animation;
}

// With these options the decoded keys come back close enough to the extracted ones for the tests
// below to compare them exactly.
const std::vector<std::string> RAW = {"-raw", "-disableoptimization", "-optimizertolerance", "0"};

// Takes the first list by value and returns the extended copy, so shared options such as RAW can
// be appended to a braced list in one expression.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Builds a skeleton with the compiler itself before each test, as the animation modes need one as
// input. GoogleTest makes a new object per test, so each has its own directory and file names can
// be reused.
class ModesTest : public testing::Test {
 protected:
  void SetUp() override {
    ZentTest::RunResult run = runCompiler({"-pc", "-skel", compilerFixture("additive_anim.dae"), skeleton()});
    // A fatal failure in SetUp keeps the test body from running, so a broken skeleton step is not
    // reported as an animation failure.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  std::string skeleton() const { return dir_.file("s.bin"); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  TempDir dir_;
};

TEST_F(ModesTest, AnimModeWritesTheExtractedKeys) {
  ZentTest::RunResult run = runCompiler(
      with({"-pc", "-anim", compilerFixture("additive_anim.dae"), skeleton(), file("a.bin")}, RAW));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  Animation a = decode(file("a.bin"), skeleton());
  // Four keys but five frames: the period is 0.5 s over 2 s, and no curve has a key at 1.5 s.
  EXPECT_EQ(a.numFrames, 5u);
  EXPECT_EQ(timesOf(a.jointAnimations[0].translationKeys), (std::vector<float>{0, 0.5f, 1, 2}));
  EXPECT_EQ(componentOf(a.jointAnimations[0].translationKeys, 0), (std::vector<float>{0, 1, 3, 5}));
}

// The base is sampled at the animation's times and held after its end, then subtracted. The
// animation's x is 0, 1, 3, 5 and the base's 0, 1, 1, 1, which leaves 0, 0, 2, 4.
TEST_F(ModesTest, AdditiveModeIsRelativeToTheBase) {
  ZentTest::RunResult run = runCompiler(with({"-pc", "-additiveanim", compilerFixture("additive_base.dae"),
                                              compilerFixture("additive_anim.dae"), skeleton(), file("a.bin")},
                                             RAW));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  Animation a = decode(file("a.bin"), skeleton());
  // Keys at 0, 0.5, 1 and 2 s; the base ends at 0.5 s with x = 1.
  EXPECT_EQ(componentOf(a.jointAnimations[0].translationKeys, 0), (std::vector<float>{0, 0, 2, 4}));
}

// The clip is measured against its own start. Its x begins at 0, so the differences 0, 1, 3, 5
// equal the values that -anim writes. The child shows the effect of subtracting better, as its
// constant offset disappears.
TEST_F(ModesTest, SelfAdditiveModeStartsFromIdentity) {
  ZentTest::RunResult run = runCompiler(
      with({"-pc", "-selfadditiveanim", compilerFixture("additive_anim.dae"), skeleton(), file("a.bin")}, RAW));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  Animation a = decode(file("a.bin"), skeleton());
  EXPECT_EQ(componentOf(a.jointAnimations[0].translationKeys, 0), (std::vector<float>{0, 1, 3, 5}));
  // The child never moves: its translation stays (0, 0, 0, 0), one key.
  ASSERT_EQ(a.jointAnimations[1].translationKeys.size(), 1u);
  EXPECT_EQ(componentOf(a.jointAnimations[1].translationKeys, 1), (std::vector<float>{0}));
}

// Unlike its neighbours, this test does not pass RAW, so packing and optimization take part.
// Anything that varies between two runs of the program would show as a byte difference.
TEST_F(ModesTest, RepeatedRunsWriteIdenticalBytes) {
  for (const char* name : {"a.bin", "b.bin"}) {
    ASSERT_EQ(runCompiler({"-bex", "-bitpacked", "-additiveanim", compilerFixture("additive_base.dae"),
                           compilerFixture("additive_anim.dae"), skeleton(), file(name)})
                  .exitCode,
              0);
  }
  EXPECT_EQ(readBytes(file("a.bin")), readBytes(file("b.bin")));
}

struct ModeFailure {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> args;  // "S": the skeleton, "O": the output
  // Expected after "Failed: " on standard output; it tells which step gave up.
  std::string identifier;
  // The complete text expected on standard error, or empty when it is not compared.
  std::string err;
};

// ModesTest is already a testing::Test, so only the parameter interface is added; deriving from
// TestWithParam as well would bring in a second Test base.
class ModeFailures : public ModesTest, public testing::WithParamInterface<ModeFailure> {};

TEST_P(ModeFailures, LeaveNoOutput) {
  std::vector<std::string> args = {"-pc"};
  // The paths lie in a directory that exists only while the test runs, so the table holds the
  // letters and they are replaced here.
  for (const std::string& arg : GetParam().args)
    args.push_back(arg == "S" ? skeleton() : arg == "O" ? file("out.bin") : arg);
  ZentTest::RunResult run = runCompiler(args);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Failed: " + GetParam().identifier + "\n");
  if (!GetParam().err.empty()) {
    EXPECT_EQ(run.err, GetParam().err);
  }
  // A failed run must not leave a file that a later build step could take for a result.
  EXPECT_FALSE(std::filesystem::exists(file("out.bin")));
}

const std::string ANIM = compilerFixture("additive_anim.dae");
const std::string MISSING = compilerFixture("missing.dae");
// The reasons printed before the fixed lines: the system's words for a
// skeleton file, the document reader's for a document.
const std::string NO_SUCH_FILE = std::generic_category().message(ENOENT);
// Built from the system's own message rather than a fixed text, as its wording differs between
// platforms. These constants depend on the ones above them, which works because a file's globals
// are initialized in the order they are written.
const std::string SKELETON_REASON = MISSING + ": " + NO_SUCH_FILE + "\n";
const std::string DOCUMENT_REASON = MISSING + ": cannot open the file: " + NO_SUCH_FILE + "\n";

// Most rows replace a single input with a missing file, so the identifier and message show which
// load failed. -selfadditiveanim reports its one document as the base, with the same identifier as
// a missing base of -additiveanim. The last two rows have their inputs present and fail in
// extraction: one on the key times, one while looking for the joint.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeFailures,
    testing::Values(
        ModeFailure{"AnimSkeletonMissing", {"-anim", ANIM, MISSING, "O"}, "animation(442)",
                    SKELETON_REASON + "Failed to load input skeleton file: " + MISSING + "\n"},
        ModeFailure{"AnimDocumentMissing", {"-anim", MISSING, "S", "O"}, "animation(454)",
                    DOCUMENT_REASON + "Failed to load input animation file: " + MISSING + "\n"},
        ModeFailure{"AdditiveSkeletonMissing", {"-additiveanim", ANIM, ANIM, MISSING, "O"}, "animation(515)",
                    SKELETON_REASON + "Failed to load input skeleton file: " + MISSING + "\n"},
        ModeFailure{"AdditiveBaseMissing", {"-additiveanim", MISSING, ANIM, "S", "O"}, "animation(527)",
                    DOCUMENT_REASON + "Failed to load input base animation file: " + MISSING + "\n"},
        ModeFailure{"AdditiveAnimationMissing", {"-additiveanim", ANIM, MISSING, "S", "O"}, "animation(544)",
                    DOCUMENT_REASON + "Failed to load input animation file: " + MISSING + "\n"},
        ModeFailure{"SelfAdditiveDocumentMissing", {"-selfadditiveanim", MISSING, "S", "O"}, "animation(527)",
                    DOCUMENT_REASON + "Failed to load input base animation file: " + MISSING + "\n"},
        ModeFailure{"FarKeyTime", {"-anim", compilerFixture("anim_far_key.dae"), "S", "O"}, "animation(283)", ""},
        ModeFailure{"UnknownLocomotionJoint", {"-locojoint", "tail", "-anim", ANIM, "S", "O"}, "skeleton(156)",
                    "Failed to find locomotion joint: tail\n"}),
    [](const testing::TestParamInfo<ModeFailure>& info) { return std::string(info.param.name); });

}  // namespace

// Three lists of one key per sample time for every found joint, one list for
// every found user channel, 24 bytes a key (a time, four values, the flags).
TEST(ExtractAnimation, SampledKeysAreBoundedBeforeSampling) {
  EXPECT_EQ(sizeof(AnimationKey), 24u);
  // The product is 4,680,000,000, above the 4,294,967,295 that 32 bits hold, so a size computed in
  // 32 bits would wrap and slip under a limit.
  EXPECT_EQ(Zent::Extract::sampledKeysBytes(1000, 0, 65000), uint64_t{1000} * 3 * 65000 * 24);
  // Two joints with three lists each and five channels make 11 lists: 11 x 3 x 24 = 792 bytes.
  EXPECT_EQ(Zent::Extract::sampledKeysBytes(2, 5, 3), (2u * 3u + 5u) * 3u * 24u);

  // anim_irregular.dae: root and child found in the three-joint skeleton, 3 sample times.
  const Skeleton bind = bindSkeletonOf("skeleton_three_joints.dae");
  // Like extract(), but it takes limits and returns the failure's identifier, and its messages
  // survive a throw because they are read after the catch.
  auto extractWithin = [&](Zent::Extract::SamplingLimits limits, std::string& out, std::string& err) {
    Zent::Tools::HashList hashes;
    ZentTest::CapturedMessages messages;
    Zent::Scene::Document document;
    std::string identifier = "(no failure)";
    try {
      if (!Zent::Collada::loadColladaDocument(compilerFixture("anim_irregular.dae"), document)) throw std::runtime_error("cannot load");
      const Skeleton scene = Zent::Extract::extractSkeletonFromDocument(document, {}, hashes).skeleton;
      Zent::Extract::ExtractionSettings settings;
      // Makes `out` a witness of how far the extraction got: the listing is printed once the
      // limits have been passed.
      settings.verbose = true;
      settings.limits = limits;
      Zent::Extract::extractAnimation(document, bind, scene, settings, hashes);
    } catch (const std::runtime_error& error) {
      identifier = error.what();
    }
    out = messages.out();
    err = messages.err();
    return identifier;
  };
  std::string out, err;
  // 2 joints x 3 lists x 3 times x 24 bytes = 432, exactly the limit, which is still allowed; one
  // byte less is refused below. Limits not named here keep their defaults.
  EXPECT_EQ(extractWithin({.keyBytes = 2 * 3 * 3 * 24}, out, err), "(no failure)");
  EXPECT_NE(out.find(" Animated Joints\n"), std::string::npos);
  EXPECT_EQ(extractWithin({.keyBytes = 2 * 3 * 3 * 24 - 1}, out, err), "animation(390)");
  // rfind with position 0 tests for a prefix; the numbers after it are left open.
  EXPECT_EQ(err.rfind("Error: 2 joints and 0 user channels sampled at 3 times need ", 0), 0u) << err;
  EXPECT_EQ(out, "");  // failed before the verbose listing of the sampled joints
  // Beside 100 bytes already held, twice.
  EXPECT_EQ(extractWithin({.keyBytes = 2 * (2 * 3 * 3 * 24) + 100, .heldKeyBytes = 100, .copies = 2}, out, err),
            "(no failure)");
  EXPECT_EQ(extractWithin({.keyBytes = 2 * (2 * 3 * 3 * 24) + 99, .heldKeyBytes = 100, .copies = 2}, out, err),
            "animation(390)");

  // Each joint has one transform, animated: one matrix product per joint and
  // sample time, 2 x 3 in all.
  EXPECT_EQ(extractWithin({.matrixProducts = 2 * 3}, out, err), "(no failure)");
  // A limit of its own with its own identifier: the keys fit, but the work of sampling them does
  // not.
  EXPECT_EQ(extractWithin({.matrixProducts = 2 * 3 - 1}, out, err), "animation(391)");
  EXPECT_EQ(err.rfind("Error: sampling the joints' transforms at 3 times needs 6 matrix products", 0), 0u) << err;
  EXPECT_EQ(out, "");
}

// A COLLADA document of `joints` joints under a root, all turned by one curve
// of `keys` keys at 0, 1, 2, ... seconds.
std::string longCurveDocument(int joints, int keys) {
  std::string times, angles, nodes, channels;
  for (int k = 0; k < keys; ++k) {
    times += std::to_string(k) + " ";
    // Wraps the angles at 360, so they stay small however many keys are asked for.
    angles += std::to_string(k % 360) + " ";
  }
  // The channels share the sampler "#s", so the key data is written once however many joints it
  // drives. The text grows with joints plus keys, while the sampled animation grows with their
  // product. The root is a joint too, so the skeleton has `joints` + 1.
  for (int j = 0; j < joints; ++j) {
    std::string id = "j";
    id += std::to_string(j);
    nodes += "<node id=\"" + id + "\" name=\"" + id + "\" sid=\"" + id + "\" type=\"JOINT\"><rotate sid=\"rz\">0 0 1 0</rotate></node>";
    channels += "<channel source=\"#s\" target=\"" + id + "/rz.ANGLE\"/>";
  }
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
      "<library_animations><animation id=\"a\">"
      "<source id=\"in\"><float_array id=\"in-a\" count=\"" + std::to_string(keys) + "\">" + times +
      "</float_array><technique_common><accessor source=\"#in-a\" count=\"" + std::to_string(keys) +
      "\" stride=\"1\"><param name=\"TIME\" type=\"float\"/></accessor></technique_common></source>"
      "<source id=\"out\"><float_array id=\"out-a\" count=\"" + std::to_string(keys) + "\">" + angles +
      "</float_array><technique_common><accessor source=\"#out-a\" count=\"" + std::to_string(keys) +
      "\" stride=\"1\"><param name=\"ANGLE\" type=\"float\"/></accessor></technique_common></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" source=\"#out\"/></sampler>" +
      channels +
      "</animation></library_animations><library_visual_scenes><visual_scene id=\"Scene\">"
      "<node id=\"root\" name=\"root\" type=\"JOINT\">" + nodes +
      "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#Scene\"/></scene></COLLADA>\n";
}

// One 50,000-key curve driving 300 joints: 1.08 GB of keys, refused by the
// program before sampling.
TEST(AnimMode, ManyJointsOnALongCurveFailCleanly) {
  // 300 joints and the root make 301 x 3 x 50,000 x 24 = 1,083,600,000 bytes, the 1033 MiB in the
  // message. With 50,000 frames the clip stays below the frame limit, so it is the key limit that
  // stops it.
  const std::string document = longCurveDocument(300, 50000);
  TempDir dir;
  ZentTest::writeText(dir.file("long.dae"), document);
  // The skeleton of the same document compiles, since that needs no sampling.
  ASSERT_EQ(runCompiler({"-pc", "-skel", dir.file("long.dae"), dir.file("long.skel")}).exitCode, 0);
  ZentTest::RunResult run = runCompiler({"-pc", "-anim", dir.file("long.dae"), dir.file("long.skel"), dir.file("a")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "Failed: animation(390)\n");
  EXPECT_EQ(run.err, "Error: 301 joints and 0 user channels sampled at 50000 times need 1033 MiB of keys, more than "
                     "the 1024 MiB an animation may take\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

// An additive mode holds the base's keys, the animation's and their
// difference at once: 160 joints on a 50,000-key curve (553 MiB of keys, which
// -anim may take) are refused by -additiveanim, whose animation and
// difference together are more than 1 GiB, and by -selfadditiveanim, whose
// base is the animation itself; both before the long clip is sampled.
TEST(AdditiveModes, CountTheKeysOfTheBaseTheAnimationAndTheDifference) {
  TempDir dir;
  ZentTest::writeText(dir.file("long.dae"), longCurveDocument(160, 50000));
  // The same joints with only two keys, so that the base is tiny and fits the skeleton made from
  // the long document.
  ZentTest::writeText(dir.file("short.dae"), longCurveDocument(160, 2));
  ASSERT_EQ(runCompiler({"-pc", "-skel", dir.file("long.dae"), dir.file("long.skel")}).exitCode, 0);
  const uint64_t longKeys = Zent::Extract::sampledKeysBytes(161, 0, 50000);
  const uint64_t shortKeys = Zent::Extract::sampledKeysBytes(161, 0, 2);
  // Makes sure the long clip alone would be accepted; otherwise the refusals below would prove
  // nothing about counting the keys held together.
  ASSERT_LT(longKeys, uint64_t{1} << 30);
  // The message gives the size of the clip being sampled and then the total held. Both are cut to
  // whole MiB by the shift: 579,600,000 bytes read as 552.
  auto expectedError = [&](uint64_t held) {
    return "Error: 161 joints and 0 user channels sampled at 50000 times need " + std::to_string(longKeys >> 20) +
           " MiB of keys, " + std::to_string(held >> 20) +
           " MiB with the keys held with them, more than the 1024 MiB an animation may take\n";
  };
  ZentTest::RunResult additive = runCompiler({"-pc", "-additiveanim", dir.file("short.dae"), dir.file("long.dae"),
                                              dir.file("long.skel"), dir.file("a")});
  EXPECT_EQ(additive.exitCode, 1);
  EXPECT_EQ(additive.out, "Failed: animation(390)\n");
  // The small base once, then the long clip and its difference: 1105 MiB.
  EXPECT_EQ(additive.err, expectedError(shortKeys + 2 * longKeys));
  ZentTest::RunResult self =
      runCompiler({"-pc", "-selfadditiveanim", dir.file("long.dae"), dir.file("long.skel"), dir.file("a")});
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_EQ(self.out, "Failed: animation(390)\n");
  // Here the base is as long as the clip, so three sets are counted: 1658 MiB.
  EXPECT_EQ(self.err, expectedError(3 * longKeys));
  // Both runs were given this same output path, so one check covers them.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}
