// The three forms of the report agree, the picture renders, -maxerror gates.
#include <cstdio>
#include <filesystem>

#include "support/check_runner.h"

namespace {

using namespace CheckTest;
using ColladaTest::JsonValue;

// The bundled example: 22 joints, two user channels, 31 frames.
struct ExampleClip {
  ZentTest::TempDir folder;
  std::string skeleton = folder.file("humanoid.skel");
  std::string animation = folder.file("walk.anim");
  std::string source = std::string(ZENT_EXAMPLES_DIR) + "/walk.dae";
  ExampleClip() {
    const std::string examples = ZENT_EXAMPLES_DIR;
    ZentTest::RunResult skel =
        ZentTest::runCompiler({"-pc", "-skel", examples + "/humanoid.dae", skeleton, "-userchannels",
                               examples + "/humanoid_userchannels.txt", "-locojoint", "Hips"});
    EXPECT_EQ(skel.exitCode, 0) << skel.out;
    ZentTest::RunResult anim =
        ZentTest::runCompiler({"-pc", "-anim", source, skeleton, animation, "-locojoint", "Hips"});
    EXPECT_EQ(anim.exitCode, 0) << anim.out;
  }
};

TEST(CheckReport, JsonSchemaAndTextAgree) {
  ExampleClip example;
  const std::string json = example.folder.file("report.json");
  ZentTest::RunResult run = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                      example.source, "-json", json, "-shell", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const JsonValue report = ColladaTest::parseJson(ZentTest::readText(json));
  EXPECT_EQ(report["schema"].number, 1);
  EXPECT_EQ(report["shell"].number, 2);
  EXPECT_EQ(report["max_error"].kind, JsonValue::Kind::Null);
  EXPECT_TRUE(report["passed"].boolean);
  const JsonValue& clip = report["clip"];
  EXPECT_EQ(clip["frames"].number, 31);
  EXPECT_EQ(clip["joints"].number, 22);
  EXPECT_EQ(clip["user_channels"].number, 2);
  EXPECT_EQ(clip["file_bytes"].number, static_cast<double>(std::filesystem::file_size(example.animation)));
  EXPECT_EQ(clip["raw_bytes"].number, 22 * 31 * 10 * 4 + 2 * 31 * 4);
  EXPECT_NEAR(clip["ratio"].number, clip["raw_bytes"].number / clip["file_bytes"].number, 1e-6);

  // Joints worst first; the clip's maxima are the joints' maxima.
  const std::vector<JsonValue>& joints = report["joints"].items;
  ASSERT_EQ(joints.size(), 22u);
  double maxRotation = 0, maxTranslation = 0, maxScale = 0;
  for (size_t i = 0; i < joints.size(); ++i) {
    for (const char* measure : {"rotation_deg", "translation", "scale", "object"}) {
      EXPECT_TRUE(joints[i][measure].has("frame"));
      EXPECT_GE(joints[i][measure]["max"].number, 0.0);
    }
    if (i > 0) {
      EXPECT_LE(joints[i]["object"]["max"].number, joints[i - 1]["object"]["max"].number);
    }
    maxRotation = std::max(maxRotation, joints[i]["rotation_deg"]["max"].number);
    maxTranslation = std::max(maxTranslation, joints[i]["translation"]["max"].number);
    maxScale = std::max(maxScale, joints[i]["scale"]["max"].number);
  }
  EXPECT_EQ(clip["max_object_error"].number, joints[0]["object"]["max"].number);
  EXPECT_EQ(clip["worst_joint"].text, joints[0]["name"].text);
  EXPECT_EQ(clip["max_rotation_deg"].number, maxRotation);
  EXPECT_EQ(clip["max_translation"].number, maxTranslation);
  EXPECT_EQ(clip["max_scale"].number, maxScale);
  EXPECT_GT(clip["max_object_error"].number, 0.0);
  ASSERT_EQ(report["user_channels"].items.size(), 2u);
  EXPECT_EQ(report["user_channels"][0]["name"].text, "FaceMorph/Smile");

  // The text names the same worst joint first, with its time; the text and
  // the JSON name the document's unit and the times measured.
  char worstLine[200];
  std::snprintf(worstLine, sizeof worstLine, "worst joint %s at frame ", joints[0]["name"].text.c_str());
  EXPECT_NE(run.out.find(worstLine), std::string::npos) << run.out;
  std::snprintf(worstLine, sizeof worstLine, "(%.4f s): object-space error", clip["worst_time"].number);
  EXPECT_NE(run.out.find(worstLine), std::string::npos) << run.out;
  EXPECT_EQ(report["kind"].text, "absolute");
  EXPECT_EQ(report["unit"]["name"].text, "meter");
  EXPECT_EQ(report["unit"]["meters"].number, 1.0);
  EXPECT_NE(run.out.find("unit meter"), std::string::npos) << run.out;
  // 31 key times of the source at the 31 frames, and the middle of each of
  // the 30 frame intervals.
  EXPECT_EQ(clip["source_key_times"].number, 31);
  EXPECT_EQ(clip["times_per_frame"].number, 2);
  EXPECT_EQ(clip["measured_times"].number, 31 + 30);
  EXPECT_EQ(std::max(clip["max_object_error_at_keys"]["max"].number,
                     clip["max_object_error_between_keys"]["max"].number),
            clip["max_object_error"].number);
  // User channels are in the text report too.
  EXPECT_NE(run.out.find("\nuser channel "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nFaceMorph/Smile "), std::string::npos) << run.out;
  const size_t table = run.out.find("\njoint ");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(run.out.compare(run.out.find('\n', table + 1) + 1, joints[0]["name"].text.size(), joints[0]["name"].text), 0);

  // A larger shell moves the points further: the object error of a turning
  // joint grows.
  const std::string json1 = example.folder.file("report1.json");
  ASSERT_EQ(runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source", example.source, "-json",
                      json1})
                .exitCode,
            0);
  EXPECT_LT(ColladaTest::parseJson(ZentTest::readText(json1))["clip"]["max_object_error"].number,
            clip["max_object_error"].number);
}

TEST(CheckReport, MaxErrorGatesTheBuild) {
  ExampleClip example;
  const std::string json = example.folder.file("report.json");
  ASSERT_EQ(runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source", example.source, "-json",
                      json}).exitCode, 0);
  const JsonValue report = ColladaTest::parseJson(ZentTest::readText(json));
  const double worst = report["clip"]["max_object_error"].number;
  const std::string worstJoint = report["clip"]["worst_joint"].text;

  ZentTest::RunResult pass = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                       example.source, "-maxerror", std::to_string(worst * 2)});
  EXPECT_EQ(pass.exitCode, 0) << pass.out;
  EXPECT_EQ(pass.out.find("Failed"), std::string::npos);

  ZentTest::RunResult fail = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                       example.source, "-maxerror", std::to_string(worst / 2), "-json", json});
  EXPECT_EQ(fail.exitCode, 1);
  const size_t failed = fail.out.find("Failed: ");
  ASSERT_NE(failed, std::string::npos) << fail.out;
  EXPECT_NE(fail.out.find(worstJoint, failed), std::string::npos) << fail.out;
  // The report is still written, and says the clip failed.
  const JsonValue failedReport = ColladaTest::parseJson(ZentTest::readText(json));
  EXPECT_FALSE(failedReport["passed"].boolean);
  EXPECT_EQ(failedReport["max_error"].number, std::stod(std::to_string(worst / 2)));
}

// User channels have a limit of their own.
TEST(CheckReport, MaxUserErrorGatesTheBuild) {
  ExampleClip example;
  const std::string json = example.folder.file("report.json");
  ASSERT_EQ(runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source", example.source, "-json",
                      json}).exitCode, 0);
  const JsonValue report = ColladaTest::parseJson(ZentTest::readText(json));
  const double worst = report["clip"]["max_user_channel_error"].number;
  ASSERT_GT(worst, 0.0);
  EXPECT_EQ(report["clip"]["worst_user_channel"].text, "FaceMorph/Smile");
  EXPECT_EQ(worst, report["user_channels"][0]["max"].number);

  ZentTest::RunResult pass = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                       example.source, "-maxusererror", std::to_string(worst * 2), "-maxerror", "1"});
  EXPECT_EQ(pass.exitCode, 0) << pass.out;
  ZentTest::RunResult fail = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                       example.source, "-maxusererror", std::to_string(worst / 2), "-maxerror", "1",
                                       "-json", json});
  EXPECT_EQ(fail.exitCode, 1);
  EXPECT_NE(fail.out.find("Failed: error "), std::string::npos) << fail.out;
  EXPECT_NE(fail.out.find(" of user channel FaceMorph/Smile at frame "), std::string::npos) << fail.out;
  const JsonValue failed = ColladaTest::parseJson(ZentTest::readText(json));
  EXPECT_FALSE(failed["passed"].boolean);
  EXPECT_EQ(failed["max_user_error"].number, std::stod(std::to_string(worst / 2)));
}

// Long joint names stay in the margin, a long title is shortened to fit, and
// -svgscale fixes the error scale whatever the clip's errors.
TEST(CheckReport, PictureLayout) {
  ExampleClip example;
  const std::string svg = example.folder.file("report.svg");
  ASSERT_EQ(runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source", example.source, "-svg", svg,
                      "-svgscale", "0.5"}).exitCode, 0);
  const std::string picture = ZentTest::readText(svg);
  EXPECT_NE(picture.find("0.5 (meter), fixed scale"), std::string::npos);
  // The error axis runs to the fixed top: its highest tick is 0.5.
  EXPECT_NE(picture.find(">0.5</text>"), std::string::npos);
  // The plot starts right of the longest name (ShoulderL_Offset, 16
  // characters at 10 px, about 6.4 px each).
  const size_t heat = picture.find("<g id=\"heat-map\">");
  ASSERT_NE(heat, std::string::npos);
  const size_t frame = picture.find("fill=\"none\" stroke=\"#444\"", heat);
  ASSERT_NE(frame, std::string::npos);
  const size_t x = picture.rfind("<rect x=\"", frame);
  const int left = std::stoi(picture.substr(x + 9));
  EXPECT_GE(left, static_cast<int>(16 * 6.4));
}

// The walk does not start from the identity: read as self-additive (on its
// first frame) the absolute clip is off by that frame, and the check refuses
// it with the option that fits.
TEST(CheckReport, AbsoluteClipCheckedAsSelfAdditiveIsRefused) {
  ExampleClip example;
  ZentTest::RunResult run = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                      example.source, "-selfadditive"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "Failed: check(34)\n");
  EXPECT_NE(run.err.find("as an absolute clip"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("it was compiled with -anim; check it with neither -base nor -selfadditive"),
            std::string::npos)
      << run.err;
}

TEST(CheckReport, SameInputsGiveIdenticalReports) {
  ExampleClip example;
  std::string reports[2][2];
  for (int run = 0; run < 2; ++run) {
    const std::string json = example.folder.file("report" + std::to_string(run) + ".json");
    const std::string svg = example.folder.file("report" + std::to_string(run) + ".svg");
    ZentTest::RunResult result = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                           example.source, "-json", json, "-svg", svg});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    reports[run][0] = ZentTest::readText(json);
    reports[run][1] = ZentTest::readText(svg);
  }
  EXPECT_EQ(reports[0][0], reports[1][0]);
  EXPECT_EQ(reports[0][1], reports[1][1]);
  EXPECT_FALSE(reports[0][1].empty());
}

TEST(CheckReport, PictureRenders) {
  ExampleClip example;
  const std::string svg = example.folder.file("report.svg");
  ZentTest::RunResult run = runCheck({"-skel", example.skeleton, "-anim", example.animation, "-source",
                                      example.source, "-svg", svg, "-maxerror", "0.01"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string picture = ZentTest::readText(svg);
  for (const char* part : {"frame, and time in seconds (30 fps)", "object-space error (meter)", "tolerance 0.01",
                           "HandR", "id=\"heat-map\"", "id=\"source-keys\"", "clip-path=\"url(#joint-names)\""})
    EXPECT_NE(picture.find(part), std::string::npos) << part;
#ifdef _WIN32
  GTEST_SKIP() << "the picture is rendered by the Linux build's test, with the host's rsvg-convert";
#endif
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
    if (underCi()) FAIL() << "rsvg-convert is missing";
    GTEST_SKIP() << "rsvg-convert is not installed";
  }
  const std::string png = example.folder.file("report.png");
  ZentTest::RunResult render = ZentTest::runProgram("/bin/sh", {"-c", "rsvg-convert '" + svg + "' -o '" + png + "'"});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_EQ(render.err, "");
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
