// What the glTF reader puts into the document model: buffers however stored,
// sparse and normalized accessors, joints and intermediate nodes, morph
// weights, and format detection by content.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/gltf_test_support.h"
#include "libzentanimtool/core/hash_list.h"
#include "support/test_support.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace {

using GltfTest::angleAboutZ;
using GltfTest::nodeNamed;
using Zent::Scene::Document;

class Storage : public testing::TestWithParam<const char*> {};

// The LINEAR clip stored three ways (data: URI, a file next to the document
// named with an escaped blank, a GLB binary chunk) reads the same.
TEST_P(Storage, SameClipWhereverTheBufferIs) {
  Document document;
  GltfTest::load(GltfTest::fixture(GetParam()), document);
  auto t = GltfTest::translationAt(nodeNamed(document, "hips"), 1.5f);
  EXPECT_FLOAT_EQ(t[0], 3.0f);
  EXPECT_FLOAT_EQ(t[1], 4.0f);
  EXPECT_FLOAT_EQ(t[2], 3.0f);
  EXPECT_NEAR(angleAboutZ(GltfTest::rotationAt(nodeNamed(document, "spine"), 0.5f)), 45.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Buffers, Storage, testing::Values("sampler_linear.gltf", "external.gltf", "binary.glb"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return ZentTest::caseName(info.param);
                         });

TEST(Detection, ByContentNotByName) {
  ZentTest::TempDir dir;
  std::filesystem::copy_file(GltfTest::fixture("binary.glb"), dir.file("clip.dae"));
  std::filesystem::copy_file(ZentTest::fixture("compiler/skeleton_three_joints.dae"), dir.file("scene.glb"));
  ZentTest::writeText(dir.file("indented.txt"), "\n\t  " + ZentTest::readText(GltfTest::fixture("sampler_step.gltf")));
  EXPECT_EQ(Zent::Import::sceneFormatOf(dir.file("clip.dae")), Zent::Import::SceneFormat::Gltf);
  EXPECT_EQ(Zent::Import::sceneFormatOf(dir.file("indented.txt")), Zent::Import::SceneFormat::Gltf);
  EXPECT_EQ(Zent::Import::sceneFormatOf(dir.file("scene.glb")), Zent::Import::SceneFormat::Collada);
  Document gltf, collada;
  GltfTest::load(dir.file("clip.dae"), gltf);
  GltfTest::load(dir.file("scene.glb"), collada);
  EXPECT_NE(collada.sceneRoot(), nullptr);
}

// Translation: no buffer view (zeros) with key 1 replaced by (4 5 6);
// rotation: three identity keys with key 2 replaced by 90 degrees about Z.
TEST(Sparse, SubstitutedElementsOverZerosAndOverAView) {
  Document document;
  GltfTest::load(GltfTest::fixture("sparse.gltf"), document);
  Zent::Scene::Node& hips = nodeNamed(document, "hips");
  auto at0 = GltfTest::translationAt(hips, 0.0f);
  auto at1 = GltfTest::translationAt(hips, 1.0f);
  EXPECT_EQ(at0, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(at1, (std::array<float, 3>{4, 5, 6}));
  Zent::Scene::Node& spine = nodeNamed(document, "spine");
  EXPECT_NEAR(angleAboutZ(GltfTest::rotationAt(spine, 1.0f)), 0.0, 1e-6);
  EXPECT_NEAR(angleAboutZ(GltfTest::rotationAt(spine, 2.0f)), 90.0, 1e-4);
  EXPECT_NEAR(angleAboutZ(GltfTest::rotationAt(spine, 1.5f)), 45.0, 1e-3);
}

// SHORT 32767 is 1, BYTE -128 clamps to -1 and 127 is 1, UNSIGNED_BYTE 255
// is 1 and 51 is 0.2.
TEST(Normalized, IntegerRotationsAndWeights) {
  Document document;
  GltfTest::load(GltfTest::fixture("normalized.gltf"), document);
  EXPECT_EQ(GltfTest::rotationAt(nodeNamed(document, "spine"), 1.0f), (std::array<float, 4>{0, 0, 1, 0}));
  EXPECT_EQ(GltfTest::rotationAt(nodeNamed(document, "hips"), 0.5f), (std::array<float, 4>{0, 0, -1, 0}));
  EXPECT_EQ(GltfTest::rotationAt(nodeNamed(document, "hips"), 1.0f), (std::array<float, 4>{1, 0, 0, 0}));

  ASSERT_EQ(document.controllers().size(), 1u);
  const Zent::Scene::Controller& face = document.controllers()[0];
  EXPECT_EQ(face.name, "Face");
  const char* names[] = {"Smile", "Blink", "JawOpen"};
  const float first[] = {0.0f, 0.2f, 1.0f};
  const float second[] = {1.0f, 0.4f, 0.0f};
  ASSERT_EQ(face.morphTargets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Zent::Scene::MorphTarget& target = face.morphTargets[i];
    EXPECT_EQ(target.geometry->name, names[i]);
    ASSERT_NE(target.weight, nullptr);
    target.weight->evaluate(0.0f);
    EXPECT_NEAR(target.weight->value(0), first[i], 1e-7);
    target.weight->evaluate(1.0f);
    EXPECT_NEAR(target.weight->value(0), second[i], 1e-7);
  }
}

// A matrix node between the two joints becomes an intermediate joint with
// its matrix as base pose; the armature above the joints and the mesh node
// stay out; the second animation is named in a warning.
TEST(Skeleton, JointsIntermediateNodesAndWarnings) {
  ZentTest::CapturedMessages messages;
  Zent::Tools::HashList hashes;
  const Zent::Extract::ExtractedSkeleton extracted =
      Zent::Pipeline::extractSkeleton(Zent::Source::file(GltfTest::fixture("matrix_node.gltf")), {}, hashes);
  const Zent::Tools::Skeleton& skeleton = extracted.skeleton;
  EXPECT_EQ(extracted.jointNames, (std::vector<std::string>{"hips", "offset", "spine"}));
  EXPECT_EQ(skeleton.parentIndices, (std::vector<int32_t>{-1, 0, 1}));
  EXPECT_NE(messages.out().find("Warning: Intermediate Node offset added"), std::string::npos);
  EXPECT_NE(messages.err().find("'other'"), std::string::npos) << messages.err();
  const Zent::Tools::JointTransform& offset = skeleton.basePose[1];
  EXPECT_EQ(std::vector<float>(offset.translation, offset.translation + 3), (std::vector<float>{5, 6, 7}));
  EXPECT_EQ(std::vector<float>(offset.scale, offset.scale + 3), (std::vector<float>{1, 2, 1}));
  EXPECT_EQ(std::vector<float>(skeleton.basePose[0].translation, skeleton.basePose[0].translation + 3),
            (std::vector<float>{1, 2, 3}));
}

// -baseposetime samples the animation as for COLLADA: hips at 0.5 s of the
// LINEAR clip is (2 2 3).
TEST(Skeleton, BasePoseTime) {
  Zent::Tools::HashList hashes;
  Zent::Extract::ExtractionSettings settings;
  settings.basePoseTime = 0.5f;
  const Zent::Tools::Skeleton skeleton =
      Zent::Pipeline::extractSkeleton(Zent::Source::file(GltfTest::fixture("sampler_linear.gltf")), settings, hashes)
          .skeleton;
  EXPECT_EQ(std::vector<float>(skeleton.basePose[0].translation, skeleton.basePose[0].translation + 3),
            (std::vector<float>{2, 2, 3}));
}

}  // namespace
