// zentanim info: what a document holds, as text and as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "zentanim/zentanim_test_support.h"

namespace {

using ZentanimTest::example;
using ZentanimTest::fixture;
using ZentanimTest::runZentanim;

nlohmann::json infoJson(const std::string& path) {
  const ZentTest::RunResult run = runZentanim({"info", path, "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return ZentanimTest::parseJson(run.out);
}

TEST(ZentanimInfo, ListsTheHierarchyAndEveryAnimationOfAGltfFile) {
  const nlohmann::json info = infoJson(fixture("two_clips.gltf"));
  EXPECT_EQ(info["format"], "glTF 2.0");
  EXPECT_EQ(info["exporter"], "zentanim test fixtures");
  // The skin's joints; the plain Armature node above them is no joint.
  const nlohmann::json& joints = info["joints"];
  ASSERT_EQ(joints.size(), 5u);
  const char* const names[] = {"hips", "spine", "head", "ik_leg", "ik_leg_pole"};
  const int parents[] = {-1, 0, 1, 0, 3};
  // By the default clip: Walk and Run together, as they animate different values.
  const bool animated[] = {true, true, false, true, false};
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(joints[j]["name"], names[j]);
    if (parents[j] < 0)
      EXPECT_TRUE(joints[j]["parent"].is_null());
    else
      EXPECT_EQ(joints[j]["parent"], parents[j]);
    EXPECT_EQ(joints[j]["animated"], animated[j]) << names[j];
    EXPECT_EQ(joints[j]["plain_node"], false);
  }
  // Walk: key times 0, 0.1, 0.3, 0.5, 1 s; period 0.1 s; ceil(1 / 0.1 + 0.5) = 11 frames.
  // Run: 0, 0.25, 0.5, 0.75 s; period 0.25 s; ceil(0.75 / 0.25 + 0.5) = 4 frames.
  const nlohmann::json& animations = info["animations"];
  ASSERT_EQ(animations.size(), 2u);
  EXPECT_EQ(animations[0]["name"], "Walk");
  EXPECT_EQ(animations[0]["default"], false);
  EXPECT_EQ(animations[0]["key_times"], 5);
  EXPECT_NEAR(animations[0]["duration"].get<double>(), 1.0, 1e-6);
  EXPECT_NEAR(animations[0]["frame_rate"].get<double>(), 10.0, 1e-3);
  EXPECT_EQ(animations[0]["frames"], 11);
  EXPECT_EQ(animations[0]["animated_joints"], 2);
  EXPECT_EQ(animations[1]["name"], "Run");
  EXPECT_EQ(animations[1]["default"], false);
  EXPECT_EQ(animations[1]["key_times"], 4);
  EXPECT_NEAR(animations[1]["duration"].get<double>(), 0.75, 1e-6);
  EXPECT_NEAR(animations[1]["frame_rate"].get<double>(), 4.0, 1e-3);
  EXPECT_EQ(animations[1]["frames"], 4);
  EXPECT_EQ(animations[1]["animated_joints"], 1);
  // Without a choice both are one clip: key times 0, 0.1, 0.25, 0.3, 0.5, 0.75
  // and 1 s; period 0.05 s; ceil(1 / 0.05 + 0.5) = 21 frames.
  const nlohmann::json& byDefault = info["default_clip"];
  EXPECT_EQ(byDefault["animations"], nlohmann::json({0, 1}));
  EXPECT_EQ(byDefault["key_times"], 7);
  EXPECT_NEAR(byDefault["frame_rate"].get<double>(), 20.0, 1e-3);
  EXPECT_EQ(byDefault["frames"], 21);
  EXPECT_EQ(byDefault["animated_joints"], 3);
  // What the default compile says about it is among the notes of the reading.
  ASSERT_EQ(info["warnings"].size(), 1u);
  EXPECT_NE(info["warnings"][0].get<std::string>().find("animations animate different values and are compiled "
                                                        "together as one clip"),
            std::string::npos)
      << info["warnings"][0];

  const nlohmann::json external = infoJson(fixture("walk_external.gltf"));
  ASSERT_EQ(external["external_files"].size(), 1u);
  // The same file, whichever separators the system joins it with.
  EXPECT_EQ(std::filesystem::path(external["external_files"][0].get<std::string>()),
            std::filesystem::path(fixture("walk_external.bin")));
}

TEST(ZentanimInfo, CountsTheChannelsTheCompilerDoesNotRead) {
  // Walk's two channels, plus weights of a node without a mesh and a second
  // translation channel on hips.
  // The reader's own warning says which; info passes it on.
  const nlohmann::json info = infoJson(fixture("ignored_channels.gltf"));
  ASSERT_EQ(info["warnings"].size(), 1u);
  EXPECT_EQ(info["warnings"][0].get<std::string>().find("Warning: " + fixture("ignored_channels.gltf") +
                                                        ": animation channels not compiled (2): "),
            0u)
      << info["warnings"][0];
  EXPECT_EQ(info["animations"][0]["key_times"], 5);
}

TEST(ZentanimInfo, NamesTheExporterUnitAndClipOfACollada) {
  const nlohmann::json info = infoJson(fixture("exported.dae"));
  EXPECT_EQ(info["format"], "COLLADA 1.4.1");
  EXPECT_EQ(info["exporter"], "Maya 2024 | ColladaMaya v3.05B");
  EXPECT_EQ(info["unit"]["name"], "centimeter");
  EXPECT_NEAR(info["unit"]["meters"].get<double>(), 0.01, 1e-9);
  // The clip Idle (0 to 1 s), and without a choice every channel: the same
  // keys at 0, 0.5 and 1 s here.
  ASSERT_EQ(info["animations"].size(), 1u);
  EXPECT_EQ(info["animations"][0]["name"], "Idle");
  EXPECT_EQ(info["animations"][0]["default"], false);
  EXPECT_EQ(info["animations"][0]["key_times"], 3);
  EXPECT_EQ(info["animations"][0]["frames"], 3);
  EXPECT_EQ(info["default_clip"]["animations"], nlohmann::json::array());
  EXPECT_EQ(info["default_clip"]["frames"], 3);
  EXPECT_TRUE(info["warnings"].empty());
}

TEST(ZentanimInfo, ShowsMorphTargetsPlainNodesAndTheirWarnings) {
  const ZentTest::RunResult run = runZentanim({"info", example("walk.dae")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // 22 joints over 31 key times every 1/30 s; the offset node between the
  // clavicle and the upper arm is a plain node.
  EXPECT_NE(run.out.find("joints: 22 (8 animated by the default animation"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("     6  +         ShoulderL_Offset\n"), std::string::npos) << run.out;
  // A COLLADA document without clips: no animation to choose, every channel by default.
  EXPECT_NE(run.out.find("animations: 0\n  default, without a choice: every channel of the document: 1 s from 0 s, 31 "
                         "key times, 30 frames/s, 31 frames; 8 joints and 1 morph weights animated\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n  FaceMorph.Smile\n  FaceMorph.Blink (not animated)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("warnings: 1\n  Warning: Intermediate Node ShoulderL_Offset added to joint hierarchy"),
            std::string::npos)
      << run.out;

  const nlohmann::json info = infoJson(example("walk.dae"));
  EXPECT_TRUE(info["exporter"].is_null());
  EXPECT_EQ(info["joints"][6]["plain_node"], true);
  ASSERT_EQ(info["user_channels"].size(), 2u);
  EXPECT_EQ(info["user_channels"][0]["name"], "FaceMorph.Smile");
  EXPECT_EQ(info["user_channels"][0]["animated"], true);
  EXPECT_EQ(info["user_channels"][1]["animated"], false);
}

TEST(ZentanimInfo, ADocumentThatCannotBeReadFails) {
  ZentTest::TempDir folder;
  ZentTest::writeText(folder.file("broken.dae"), "<COLLADA><library_visual_scenes>");
  const ZentTest::RunResult run = runZentanim({"info", folder.file("broken.dae")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find(folder.file("broken.dae") + ": line "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Failed to load the document " + folder.file("broken.dae")), std::string::npos) << run.err;
  EXPECT_EQ(runZentanim({"info"}).exitCode, 2);
}

}  // namespace
