// glTF documents as converters and exporters write them: required
// extensions that concern only what is not read, scenes without skins,
// joints without names or outside the scene's trees, mesh data that is legal
// but never read, and channels the compile does not take, each said in one
// line. Fixtures: tests/fixtures/gltf/make_fixtures.py.
#include <gtest/gtest.h>

#include <cmath>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "support/gltf_test_support.h"
#include "support/test_support.h"

namespace {

using GltfTest::compileClip;
using GltfTest::CompiledClip;
using GltfTest::fixture;
using Zent::Source;

constexpr double ROUNDING = 1e-5;

// The number of times `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Mesh compression, texture, material, light and quantization extensions
// leave the clip as it is: the same bytes as without them.
TEST(RequiredExtensions, ThoseOfMeshesMaterialsAndLightsDoNotStopTheRead) {
  Zent::Tools::HashList hashes;
  Zent::CompileSettings settings;
  const auto with = Zent::Pipeline::compileSkeletonBytes(Source::file(fixture("required_harmless.gltf")), settings, hashes);
  const auto without = Zent::Pipeline::compileSkeletonBytes(Source::file(fixture("sampler_linear.gltf")), settings, hashes);
  EXPECT_EQ(with, without);
  const Source skeleton = Source::memory(with.data(), with.size());
  EXPECT_EQ(
      Zent::Pipeline::compileAnimationBytes(Source::file(fixture("required_harmless.gltf")), skeleton, settings, hashes).bytes,
      Zent::Pipeline::compileAnimationBytes(Source::file(fixture("sampler_linear.gltf")), skeleton, settings, hashes).bytes);
}

// node_animation.gltf: no skin. Every node of the scene is a joint: the car,
// its wheels and the camera; the car drives 10 along x over 2 s and the
// wheels turn 90 degrees.
TEST(NodeAnimation, SceneWithoutSkinsCompilesItsNodes) {
  Zent::Tools::HashList hashes;
  const Zent::Extract::ExtractedSkeleton extracted =
      Zent::Pipeline::extractSkeleton(Source::file(fixture("node_animation.gltf")), {}, hashes);
  EXPECT_EQ(extracted.jointNames, (std::vector<std::string>{"Car", "WheelFront", "WheelBack", "Camera"}));
  EXPECT_EQ(extracted.skeleton.parentIndices, (std::vector<int32_t>{-1, 0, 0, -1}));

  const CompiledClip compiled = compileClip(Source::file(fixture("node_animation.gltf")));
  const auto pose = compiled.at(1.0f);
  EXPECT_NEAR(pose.joints[0].translation[0], 5.0, ROUNDING);
  for (size_t wheel : {1, 2}) {
    EXPECT_NEAR(pose.joints[wheel].rotation[2], std::sin(M_PI / 8), 1e-4);
    EXPECT_NEAR(pose.joints[wheel].rotation[3], std::cos(M_PI / 8), 1e-4);
  }
  EXPECT_NEAR(pose.joints[3].translation[2], 10.0, ROUNDING);
}

class UnnamedOutsideJoints : public testing::TestWithParam<const char*> {};

// unnamed_outside_joints: the LINEAR clip's joints have no names, a plain
// node is called "node2", the skin's joints are not under the scene's nodes,
// and the mesh's index and position accessors have no buffer view.
TEST_P(UnnamedOutsideJoints, NamedAfterTheirNodeAndCompiled) {
  const CompiledClip compiled = compileClip(Source::file(fixture(GetParam())));
  EXPECT_EQ(compiled.jointNames, (std::vector<std::string>{"node1", "node2_1"}));
  EXPECT_EQ(compiled.skeleton.parents, (std::vector<int32_t>{-1, 0}));
  EXPECT_NE(compiled.errors.find("joints without a name are named after their node (2): nodes[1] 'node1', "
                                 "nodes[2] 'node2_1'\n"),
            std::string::npos)
      << compiled.errors;
  // The clip: hips from (1 2 3) to (3 2 3) in the first second, spine 45
  // degrees at 0.5 s.
  const auto pose = compiled.at(0.5f);
  EXPECT_NEAR(pose.joints[0].translation[0], 2.0, ROUNDING);
  EXPECT_NEAR(GltfTest::angleAboutZ({pose.joints[1].rotation[0], pose.joints[1].rotation[1],
                                     pose.joints[1].rotation[2], pose.joints[1].rotation[3]}),
              45.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Containers, UnnamedOutsideJoints,
                         testing::Values("unnamed_outside_joints.gltf", "unnamed_outside_joints.glb"));

// ignored_channels.gltf: the LINEAR clip plus five channels that cannot be
// compiled, named in one warning line per read of the document; the clip
// itself is as without them.
TEST(IgnoredChannels, NamedInOneLine) {
  const CompiledClip compiled = compileClip(Source::file(fixture("ignored_channels.gltf")));
  const std::string line =
      "ignored_channels.gltf: animation channels not compiled (5): 1 on KHR_animation_pointer targets "
      "(animations[0].channels[2]); 1 on nodes outside the scene ('Lamp'); 1 on nodes that are not joints "
      "('Armature'); 1 on values an earlier channel animates (animations[0].channels[4]); 1 on weights of nodes "
      "without morph targets ('spine')\n";
  // The skeleton is read twice (names, then bytes) and the clip once.
  EXPECT_EQ(occurrences(compiled.errors, line), 3u) << compiled.errors;
  const CompiledClip plain = compileClip(Source::file(fixture("sampler_linear.gltf")));
  for (float t : {0.0f, 0.7f, 1.6f}) {
    EXPECT_EQ(compiled.at(t).joints[0].translation, plain.at(t).joints[0].translation) << t;
    EXPECT_EQ(compiled.at(t).joints[1].rotation, plain.at(t).joints[1].rotation) << t;
  }
}

// A document whose channels are all taken says nothing.
TEST(IgnoredChannels, NothingToSayNoLine) {
  const CompiledClip compiled = compileClip(Source::file(fixture("sampler_linear.gltf")));
  EXPECT_EQ(compiled.errors, "");
}

}  // namespace
