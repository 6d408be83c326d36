// Compiling within an error budget: the file returned keeps every limit when
// measured by the accuracy check (its own reading of the source document,
// not the search's measure), the limits change what is stored, the result is
// the same on every run, and a budget below what the formats reach is
// refused with the smallest error reachable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <optional>

#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"
#include "zentanim/compile.h"
#include "zentanim/sampler.h"

namespace {

const std::string WALK = std::string(ZENT_EXAMPLES_DIR) + "/walk.dae";
const std::string HUMANOID = std::string(ZENT_EXAMPLES_DIR) + "/humanoid.dae";

struct Rig {
  std::vector<uint8_t> skeletonBytes;
  Zent::Tools::Skeleton bind;
  Zent::Sampling::Skeleton skeleton;
};

const Rig& humanoid() {
  static const Rig rig = [] {
    Rig r;
    const Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(HUMANOID), Zent::CompileSettings{});
    EXPECT_TRUE(skeleton) << skeleton.explanation << skeleton.identifier;
    r.skeletonBytes = skeleton.bytes;
    Zent::Tools::readSkeletonBinary(r.skeletonBytes.data(), r.skeletonBytes.size(), r.bind);
    r.skeleton = Zent::Sampling::loadSkeleton(r.skeletonBytes.data(), r.skeletonBytes.size()).skeleton;
    return r;
  }();
  return rig;
}

Zent::CompileResult compileWalk(const Zent::ErrorBudget& budget, Zent::Platform platform = Zent::Platform::Pc) {
  Zent::CompileSettings settings;
  settings.platform = platform;
  settings.errorBudget = budget;
  const Rig& rig = humanoid();
  return Zent::compileAnimation(Zent::Source::file(WALK),
                                Zent::Source::memory(rig.skeletonBytes.data(), rig.skeletonBytes.size()), settings);
}

// The accuracy check's measure of a clip against its document (additive on
// `base` when one is named).
Zent::Check::Accuracy measured(const std::string& source, const std::string& base, const Zent::Tools::Skeleton& bind,
                               const Zent::Sampling::Skeleton& skeleton, const Zent::Sampling::Clip& clip, double shell,
                               size_t bytes) {
  Zent::Check::SourceDocument document(source, "", bind, "Failed to load source animation file: ", "check(22)");
  std::optional<Zent::Check::SourceDocument> baseDocument;
  if (!base.empty()) baseDocument.emplace(base, "", bind, "Failed to load base animation file: ", "check(23)");
  const Zent::Check::CheckInputs inputs{bind,
                                        skeleton,
                                        clip,
                                        document,
                                        baseDocument ? &*baseDocument : nullptr,
                                        base.empty() ? Zent::Check::ClipKind::Absolute : Zent::Check::ClipKind::Additive,
                                        shell};
  return Zent::Check::measureAccuracy(inputs, bytes);
}

// The accuracy check's measure of a compiled walk.
Zent::Check::Accuracy checked(const Zent::CompileResult& result, double shell) {
  const Rig& rig = humanoid();
  const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(result.bytes.data(), result.bytes.size(), rig.skeleton);
  EXPECT_TRUE(clip.ok()) << clip.error;
  return measured(WALK, "", rig.bind, rig.skeleton, clip.clip, shell, result.bytes.size());
}

TEST(ErrorBudget, MeasuredErrorStaysWithinTheBudgetAndLooserBudgetsGiveSmallerFiles) {
  for (double shell : {0.1, 1.0, 5.0}) {
    size_t previousBytes = SIZE_MAX;
    for (double limit : {0.0005, 0.005, 0.05}) {
      SCOPED_TRACE(testing::Message() << "shell " << shell << " limit " << limit);
      const Zent::CompileResult result = compileWalk(Zent::ErrorBudget{limit, shell, std::nullopt, {}});
      ASSERT_TRUE(result) << result.explanation << result.identifier;
      ASSERT_TRUE(result.budget.has_value());
      const Zent::Check::Accuracy accuracy = checked(result, shell);
      EXPECT_LE(accuracy.maxObject.max, limit);
      // The report names the check's worst error at the document's keys, where
      // the search measures (the check reads the document in double
      // precision, the search its samples in single precision), and a joint
      // that the check finds that bad there.
      const double slack = 1e-6 + 1e-3 * limit;
      EXPECT_NEAR(result.budget->worstError, accuracy.maxObjectAtKeys.max, slack);
      for (const Zent::Check::JointAccuracy& joint : accuracy.jointErrors) {
        if (joint.name == result.budget->worstJoint) {
          EXPECT_NEAR(joint.object.max, accuracy.maxObject.max, slack);
        }
      }
      EXPECT_LE(result.bytes.size(), previousBytes);
      previousBytes = result.bytes.size();
    }
  }
}

TEST(ErrorBudget, SameFileOnEveryRun) {
  const Zent::ErrorBudget budget{0.01, 1.0, std::nullopt, {}};
  const Zent::CompileResult first = compileWalk(budget);
  const Zent::CompileResult second = compileWalk(budget);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.bytes, second.bytes);
}

TEST(ErrorBudget, AJointLimitOfItsOwnHolds) {
  const Zent::CompileResult plain = compileWalk(Zent::ErrorBudget{0.05, 1.0, std::nullopt, {}});
  ASSERT_TRUE(plain);
  const Zent::Check::Accuracy loose = checked(plain, 1.0);
  // The hand's limit a tenth of what it reaches under the common limit.
  const std::string joint = "HandR";
  size_t index = loose.jointErrors.size();
  for (size_t j = 0; j < loose.jointErrors.size(); ++j)
    if (loose.jointErrors[j].name == joint) index = j;
  ASSERT_LT(index, loose.jointErrors.size());
  const double tight = loose.jointErrors[index].object.max * 0.1;
  ASSERT_GT(tight, 0.0);
  const Zent::CompileResult result = compileWalk(Zent::ErrorBudget{0.05, 1.0, std::nullopt, {{joint, tight}}});
  ASSERT_TRUE(result) << result.explanation << result.identifier;
  const Zent::Check::Accuracy accuracy = checked(result, 1.0);
  EXPECT_LE(accuracy.jointErrors[index].object.max, tight);
  EXPECT_LE(accuracy.maxObject.max, 0.05);
  EXPECT_GT(result.bytes.size(), plain.bytes.size());
}

TEST(ErrorBudget, BigEndianFileKeepsTheBudgetToo) {
  const Zent::CompileResult result = compileWalk(Zent::ErrorBudget{0.005, 1.0, std::nullopt, {}}, Zent::Platform::Bex);
  ASSERT_TRUE(result) << result.explanation << result.identifier;
  // The bex file is read as it is stored: the check reads it like any other.
  const Rig& rig = humanoid();
  Zent::CompileSettings bex;
  bex.platform = Zent::Platform::Bex;
  const Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(HUMANOID), bex);
  ASSERT_TRUE(skeleton);
  const Zent::Sampling::SkeletonResult loaded = Zent::Sampling::loadSkeleton(skeleton.bytes.data(), skeleton.bytes.size());
  const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(result.bytes.data(), result.bytes.size(), loaded.skeleton);
  ASSERT_TRUE(clip.ok()) << clip.error;
  const Zent::Check::Accuracy accuracy =
      measured(WALK, "", rig.bind, loaded.skeleton, clip.clip, 1.0, result.bytes.size());
  EXPECT_LE(accuracy.maxObject.max, 0.005);
}

TEST(ErrorBudget, UnreachableOrInvalidBudgetsAreRefused) {
  struct Case {
    const char* name;
    Zent::ErrorBudget budget;
    const char* identifier;
    const char* explanation;
  };
  const Case cases[] = {
      {"below float rounding", {1e-12, 1.0, std::nullopt, {}}, "libzentanimtool_budget(2)",
       "the error budget cannot be met: joint '"},
      {"zero", {0.0, 1.0, std::nullopt, {}}, "libzentanimtool_budget(1)", "must be a positive number"},
      {"not a number", {NAN, 1.0, std::nullopt, {}}, "libzentanimtool_budget(1)", "must be a positive number"},
      {"negative shell", {0.01, -1.0, std::nullopt, {}}, "libzentanimtool_budget(1)", "shell distance"},
      {"a joint the skeleton does not have", {0.01, 1.0, std::nullopt, {{"NoSuchJoint", 0.001}}},
       "libzentanimtool_budget(4)", "names joint 'NoSuchJoint'"},
      {"a joint limit of 0", {0.01, 1.0, std::nullopt, {{"HandR", 0.0}}}, "libzentanimtool_budget(1)",
       "joint limit must be a positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Zent::CompileResult result = compileWalk(c.budget);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.identifier, c.identifier);
    EXPECT_NE(result.explanation.find(c.explanation), std::string::npos) << result.explanation;
    EXPECT_TRUE(result.bytes.empty());
  }
}

// The refusal names the smallest error reachable: a budget of that much is
// met.
TEST(ErrorBudget, TheSmallestReachableErrorIsReachable) {
  const Zent::CompileResult refused = compileWalk(Zent::ErrorBudget{1e-12, 1.0, std::nullopt, {}});
  ASSERT_FALSE(refused);
  const std::string& text = refused.explanation;
  const size_t at = text.find("reaches at least ");
  ASSERT_NE(at, std::string::npos) << text;
  const double floor = std::stod(text.substr(at + 17));
  ASSERT_GT(floor, 0.0);
  const Zent::CompileResult met = compileWalk(Zent::ErrorBudget{floor * 1.0001, 1.0, std::nullopt, {}});
  ASSERT_TRUE(met) << met.explanation;
  // At the document's keys, up to the single-precision rounding of the
  // runtime's model space, which the check's double-precision reading of the
  // document shows (a few millionths over the walk's chains).
  EXPECT_LE(checked(met, 1.0).maxObjectAtKeys.max, floor * 1.0001 + 1e-5);
}

}  // namespace

namespace {

// User channels keep a limit of their own: the walk's morph weights against
// a skeleton with the example's user channels.
TEST(ErrorBudget, UserChannelsKeepTheirOwnLimit) {
  Zent::CompileSettings skeletonSettings;
  skeletonSettings.userChannelFile = std::string(ZENT_EXAMPLES_DIR) + "/humanoid_userchannels.txt";
  const Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(HUMANOID), skeletonSettings);
  ASSERT_TRUE(skeleton) << skeleton.explanation;
  Zent::Tools::Skeleton bind;
  Zent::Tools::readSkeletonBinary(skeleton.bytes.data(), skeleton.bytes.size(), bind);
  const Zent::Sampling::Skeleton sampler = Zent::Sampling::loadSkeleton(skeleton.bytes.data(), skeleton.bytes.size()).skeleton;
  double previous = 0.0;
  for (double limit : {0.05, 0.002, 0.00002}) {
    SCOPED_TRACE(limit);
    Zent::CompileSettings settings;
    settings.errorBudget = Zent::ErrorBudget{0.05, 1.0, limit, {}};
    const Zent::CompileResult result = Zent::compileAnimation(
        Zent::Source::file(WALK), Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size()), settings);
    ASSERT_TRUE(result) << result.explanation << result.identifier;
    const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(result.bytes.data(), result.bytes.size(), sampler);
    ASSERT_TRUE(clip.ok());
    const Zent::Check::Accuracy accuracy = measured(WALK, "", bind, sampler, clip.clip, 1.0, result.bytes.size());
    double worst = 0.0;
    for (const Zent::Check::UserChannelAccuracy& channel : accuracy.userChannelErrors)
      worst = std::max(worst, channel.value.max);
    EXPECT_LE(worst, limit);
    EXPECT_LE(accuracy.maxObject.max, 0.05);
    // The check reads the weights in double precision, the search in single.
    EXPECT_NEAR(result.budget->worstUserChannelError, worst, 2e-6);
    if (previous > 0.0) {
      EXPECT_LT(worst, previous);  // the limit is what decides the channel's error
    }
    previous = std::max(worst, 1e-12);
  }
}

}  // namespace

namespace {

// An additive clip is measured on the base it was made against: applied to
// the base's pose, the compiled differences give the animation within the
// budget.
TEST(ErrorBudget, AdditiveClipOnItsBase) {
  const std::string base = ZentTest::fixture("check/additive_turn_base.dae");
  const std::string source = ZentTest::fixture("check/additive_turn.dae");
  const Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(source), Zent::CompileSettings{});
  ASSERT_TRUE(skeleton) << skeleton.explanation;
  Zent::Tools::Skeleton bind;
  Zent::Tools::readSkeletonBinary(skeleton.bytes.data(), skeleton.bytes.size(), bind);
  const Zent::Sampling::Skeleton sampler = Zent::Sampling::loadSkeleton(skeleton.bytes.data(), skeleton.bytes.size()).skeleton;
  for (double limit : {0.01, 0.0001}) {
    SCOPED_TRACE(limit);
    Zent::CompileSettings settings;
    settings.errorBudget = Zent::ErrorBudget{limit, 1.0, std::nullopt, {}};
    const Zent::CompileResult result =
        Zent::compileAdditiveAnimation(Zent::Source::file(base), Zent::Source::file(source),
                                       Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size()), settings);
    ASSERT_TRUE(result) << result.explanation << result.identifier;
    const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(result.bytes.data(), result.bytes.size(), sampler);
    ASSERT_TRUE(clip.ok());
    const Zent::Check::Accuracy accuracy = measured(source, base, bind, sampler, clip.clip, 1.0, result.bytes.size());
    EXPECT_LE(accuracy.maxObject.max, limit);
  }
}

}  // namespace

namespace {

// Without optimisation every key stays; the budget still holds, in a larger file.
TEST(ErrorBudget, WithoutKeyReductionEveryKeyStays) {
  const Rig& rig = humanoid();
  Zent::CompileSettings settings;
  settings.errorBudget = Zent::ErrorBudget{0.01, 1.0, std::nullopt, {}};
  settings.optimize = false;
  const Zent::CompileResult kept = Zent::compileAnimation(
      Zent::Source::file(WALK), Zent::Source::memory(rig.skeletonBytes.data(), rig.skeletonBytes.size()), settings);
  ASSERT_TRUE(kept) << kept.explanation << kept.identifier;
  EXPECT_LE(checked(kept, 1.0).maxObject.max, 0.01);
  const Zent::CompileResult reduced = compileWalk(Zent::ErrorBudget{0.01, 1.0, std::nullopt, {}});
  ASSERT_TRUE(reduced);
  EXPECT_GT(kept.bytes.size(), reduced.bytes.size());
}

}  // namespace
