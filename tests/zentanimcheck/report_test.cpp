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

  // The text names the same worst joint first, with its frame.
  char worstLine[200];
  std::snprintf(worstLine, sizeof worstLine, "worst joint %s at frame %d", joints[0]["name"].text.c_str(),
                static_cast<int>(joints[0]["object"]["frame"].number));
  EXPECT_NE(run.out.find(worstLine), std::string::npos) << run.out;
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
  for (const char* part : {"time (s)", "object-space error", "tolerance 0.01", "HandR", "id=\"heat-map\""})
    EXPECT_NE(picture.find(part), std::string::npos) << part;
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
