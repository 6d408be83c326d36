// The data of the preview page (-html), read back as the page reads it:
// poses known in closed form, the keys the clip kept, the document's up
// axis, names that cannot break the page, and a real take's page size.
#include <cmath>
#include <filesystem>

#include "libzentanimtool/check/preview_poses.h"
#include "libzentanimtool/check/report.h"
#include "support/check_runner.h"
#include "support/preview_page.h"

namespace {

using namespace CheckTest;
using ColladaTest::JsonValue;

const double PI = 3.14159265358979323846;

struct CheckedPage {
  Compiled compiled;
  std::string html = compiled.folder.file("page.html");
  JsonValue report;
};

// Compiles the fixture and runs the check with -json and -html.
void checkWithPage(CheckedPage& page, const std::string& source, const std::vector<std::string>& options) {
  compile(page.compiled, source, {"-anim", source}, options);
  if (::testing::Test::HasFatalFailure()) return;
  page.report = checkJson(page.compiled, source, {"-html", page.html});
}

TEST(CheckPreviewData, PosesOfARemovedRotationKeyInClosedForm) {
  // The root turns about Z by 0, 50 and 90 degrees at 0, 1 and 2 s; without
  // the middle key the clip turns 45 degrees at 1 s. The child sits 1 along
  // the root's Y, so in model space it is at (-sin a, cos a, 0).
  CheckedPage page;
  const std::string source = checkFixture("removed_rotation_key.dae");
  checkWithPage(page, source, {"-raw", "-optimizertolerance", "0.1"});
  ASSERT_FALSE(HasFatalFailure());
  const PageData data(ZentTest::readText(page.html));
  const JsonValue& meta = data.meta;
  ASSERT_EQ(meta["frames"].number, 3);
  ASSERT_EQ(meta["joints"].items.size(), 2u);
  EXPECT_EQ(meta["upAxis"].text, "Y");  // the document names none
  EXPECT_EQ(meta["worst"]["frame"].number, page.report["clip"]["worst_frame"].number);
  const size_t root = data.jointNamed("root"), child = data.jointNamed("child");
  EXPECT_EQ(meta["joints"][child]["parent"].number, static_cast<double>(root));
  EXPECT_EQ(meta["joints"][root]["parent"].number, -1);

  std::vector<double> source3, compiled3;
  data.values(meta["positions"], 3, source3, compiled3);
  ASSERT_EQ(source3.size(), 3u * 2u * 3u);
  const auto at = [&](const std::vector<double>& p, size_t frame, size_t joint, size_t axis) {
    return p[(frame * 2 + joint) * 3 + axis];
  };
  const double rad = PI / 180.0;
  const double sourceAngle[] = {0.0, 50.0, 90.0}, compiledAngle[] = {0.0, 45.0, 90.0};
  for (size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(at(source3, f, child, 0), -std::sin(sourceAngle[f] * rad), 1e-4);
    EXPECT_NEAR(at(source3, f, child, 1), std::cos(sourceAngle[f] * rad), 1e-4);
    EXPECT_NEAR(at(source3, f, child, 2), 0.0, 1e-4);
    // The compiled positions keep the precision of their difference.
    EXPECT_NEAR(at(compiled3, f, child, 0), -std::sin(compiledAngle[f] * rad), 1e-4);
    EXPECT_NEAR(at(compiled3, f, child, 1), std::cos(compiledAngle[f] * rad), 1e-4);
    EXPECT_NEAR(at(compiled3, f, root, 0), 0.0, 1e-4);
  }

  // The root's rotation channel: keys at frames 0 and 2, the source's
  // quaternion about Z at frame 1 is (0, 0, sin 25, cos 25), the clip's
  // (0, 0, sin 22.5, cos 22.5).
  const JsonValue& rotation = meta["curves"][root][0];
  EXPECT_TRUE(rotation["animated"].boolean);
  EXPECT_EQ(data.frames(rotation["keys"]), (std::vector<double>{0, 2}));
  std::vector<double> q, qc;
  data.values(rotation, 4, q, qc);
  ASSERT_EQ(q.size(), 12u);
  EXPECT_NEAR(q[4 + 2], std::sin(25.0 * rad), 1e-4);
  EXPECT_NEAR(q[4 + 3], std::cos(25.0 * rad), 1e-4);
  EXPECT_NEAR(qc[4 + 2], std::sin(22.5 * rad), 1e-4);
  EXPECT_NEAR(qc[4 + 3], std::cos(22.5 * rad), 1e-4);
  // The child does not move on its own: its rotation is constant.
  EXPECT_TRUE(meta["curves"][child][0].has("constant"));
  EXPECT_FALSE(meta["curves"][child][0]["animated"].boolean);

  // Error per joint and frame: the child's Y shell point sits 2 from the
  // axis, 5 degrees off at frame 1, nothing at the kept keys.
  const std::vector<double> errors = data.numbers(meta["errors"]["data"]);
  ASSERT_EQ(errors.size(), 2u * 3u);
  const double step = meta["errors"]["step"].number;
  EXPECT_NEAR(errors[child * 3 + 1] * step, 2.0 * 2.0 * std::sin(2.5 * rad), 1e-5);
  EXPECT_NEAR(errors[child * 3 + 0] * step, 0.0, 1e-6);
  EXPECT_NEAR(errors[child * 3 + 2] * step, 0.0, 1e-6);
}

TEST(CheckPreviewData, UpAxisOfTheDocument) {
  // The swing fixture is written Z up; the page says so and leaves the
  // values as they are (the chain stands along Z at the first frame's
  // base).
  CheckedPage page;
  const std::string source = ZentTest::fixture("check/preview/swing.dae");
  checkWithPage(page, source, {});
  ASSERT_FALSE(HasFatalFailure());
  const PageData data(ZentTest::readText(page.html));
  EXPECT_EQ(data.meta["upAxis"].text, "Z");
  std::vector<double> source3, compiled3;
  data.values(data.meta["positions"], 3, source3, compiled3);
  const size_t joints = data.meta["joints"].items.size();
  const size_t a = data.jointNamed("a");
  EXPECT_NEAR(source3[a * 3 + 2], 0.2, 1e-4);  // frame 0: a sits 0.2 above the base
  EXPECT_NEAR(source3[a * 3 + 0], 0.0, 1e-4);
  EXPECT_EQ(source3.size(), 25u * joints * 3u);
}

// Where the measure compares more often than once a frame, each frame shows
// the sample nearest its time (the first of two as near); a frame no sample
// reached shows the frame before it, the first frames the first one seen.
TEST(CheckPreviewData, EachFrameKeepsTheSampleNearestItsTime) {
  using namespace Zent;
  Sampling::Skeleton skeleton;
  skeleton.parents = {-1};
  Sampling::Clip clip;
  clip.numFrames = 5;
  clip.samplePeriod = 0.5f;  // frames at 0, 0.5, 1, 1.5, 2 s
  clip.rotations.resize(1);
  clip.translations.resize(1);
  clip.scales.resize(1);
  Check::PreviewRecorder recorder(skeleton, clip, Scene::UpAxis::Z);
  // x of the sample is its time; frames 0 and 3 get no sample.
  for (const auto& [time, frame] : std::vector<std::pair<float, uint32_t>>{
           {0.45f, 1}, {0.5f, 1}, {0.55f, 1}, {0.75f, 2}, {1.25f, 2}, {2.0f, 4}, {1.9f, 4}}) {
    Check::ComparedSample sample;
    sample.time = time;
    sample.frame = frame;
    sample.sourceLocal.resize(1);
    sample.compiledLocal.resize(1);
    sample.sourcePosition = {{time, 0, 0}};
    sample.compiledPosition = {{time + 10.0f, 0, 0}};
    recorder.record(sample);
  }
  const Check::PreviewPoses poses = recorder.finish();
  ASSERT_EQ(poses.sourcePosition.size(), 5u);
  EXPECT_EQ(poses.upAxis, Scene::UpAxis::Z);
  const float expected[] = {0.5f, 0.5f, 0.75f, 0.75f, 2.0f};
  for (size_t f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(poses.sourcePosition[f][0], expected[f]);
    EXPECT_EQ(poses.compiledPosition[f][0], expected[f] + 10.0f);
  }
}

// A joint name that holds markup and a byte that is not UTF-8: the page
// keeps both data script elements intact and stays valid UTF-8.
TEST(CheckPreviewData, NamesCannotBreakThePage) {
  using namespace Zent;
  Check::Accuracy accuracy;
  accuracy.frames = 2;
  accuracy.joints = 1;
  accuracy.jointErrors.resize(1);
  accuracy.jointErrors[0].name = "a\xff</script><script>window.hacked=1</script>&";
  accuracy.sampleTimes = {0.0f, 0.5f};
  accuracy.sampleFrames = {0, 1};
  accuracy.objectErrorOverTime = {{0.0f, 0.25f}};
  Check::PreviewPoses poses;
  poses.frames = 2;
  poses.joints = 1;
  poses.samplePeriod = 0.5f;
  poses.parents = {-1};
  poses.sourceLocal.resize(2);
  poses.compiledLocal.resize(2);
  poses.sourcePosition = {{0, 0, 0}, {1, 0, 0}};
  poses.compiledPosition = {{0, 0, 0}, {1.25f, 0, 0}};
  poses.keyFrames = {{std::vector<uint32_t>{0}, std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{}}};
  const std::string html = Check::htmlReport(accuracy, {"clip</script>.anim", "src.dae", "", 0.1, std::nullopt, std::nullopt}, poses);

  EXPECT_EQ(html.find('\xff'), std::string::npos);
  EXPECT_EQ(html.find("<script>window.hacked"), std::string::npos);
  const PageData data(html);
  EXPECT_EQ(data.meta["joints"][0]["name"].text, "a?</script><script>window.hacked=1</script>&");
  EXPECT_EQ(data.meta["animation"].text, "clip</script>.anim");
  std::vector<double> source3, compiled3;
  data.values(data.meta["positions"], 3, source3, compiled3);
  ASSERT_EQ(compiled3.size(), 6u);
  EXPECT_NEAR(compiled3[3], 1.25, 1e-4);
  EXPECT_EQ(data.frames(data.meta["curves"][0][1]["keys"]), (std::vector<double>{0, 1}));
}

// The page is a report like the others: never written over an input or
// another report.
TEST(CheckPreviewData, APageOverAnInputOrAnotherReportIsRefused) {
  Compiled compiled;
  const std::string source = checkFixture("removed_translation_key.dae");
  compile(compiled, source, {"-anim", source}, {});
  ASSERT_FALSE(HasFatalFailure());
  const std::string report = compiled.folder.file("report.html");
  const std::vector<std::vector<std::string>> cases = {
      {"-html", compiled.skeleton}, {"-html", compiled.animation}, {"-html", source}, {"-json", report, "-html", report}};
  for (const std::vector<std::string>& extra : cases) {
    SCOPED_TRACE(extra[1]);
    const std::string skeletonBefore = ZentTest::readText(compiled.skeleton);
    std::vector<std::string> args = {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source};
    args.insert(args.end(), extra.begin(), extra.end());
    const ZentTest::RunResult result = runCheck(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "Failed: check(41)\n");
    EXPECT_EQ(ZentTest::readText(compiled.skeleton), skeletonBefore);
    EXPECT_FALSE(std::filesystem::exists(report));
  }
}

// The page of the real take (31 joints, 2752 frames at 120 fps, 23 s) holds
// what its format says and no more: a few megabytes.
TEST(CheckPreviewData, RealTakePageSize) {
  ZENT_REQUIRE_SHARED();
  ZentTest::TempDir folder;
  const std::string take = folder.file("take.dae");
  ASSERT_TRUE(ZentTest::unpackRealTake(take));
  Compiled compiled;
  compile(compiled, take, {"-anim", take}, {});
  ASSERT_FALSE(HasFatalFailure());
  const std::string html = folder.file("take.html");
  const ZentTest::RunResult run = runCheck(
      {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", take, "-html", html});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const uintmax_t bytes = std::filesystem::file_size(html);
  // Per frame and joint: two positions (3 values) and two local poses (10
  // values), 16 bits each, an error and three key bits: 54.375 bytes, 4/3
  // of it as base64.
  const double expected = 2752.0 * 31.0 * 54.375 * 4.0 / 3.0;
  EXPECT_LT(static_cast<double>(bytes), expected * 1.05 + 200000.0);
  EXPECT_LT(bytes, 8u * 1024u * 1024u);
}

}  // namespace
