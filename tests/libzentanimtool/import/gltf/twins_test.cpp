// The corpus twins: the same Blender scenes exported as glTF and as COLLADA.
// Compiled, they give the same joints, parents and base poses (1e-5) and the
// same animation at every frame (1e-4), frames aligned from the first. The
// glTF exporter turned the scene Y-up: each root joint's glTF transform is
// the COLLADA one left-multiplied by the basis change (x, y, z) -> (x, z, -y);
// joints below the roots are the same.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "libzentanimtool/core/hash_list.h"
#include "support/test_support.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace {

using Matrix = std::array<double, 16>;  // row-major

// T * R * S of a rotation quaternion, translation and scale.
Matrix compose(const float q[4], const float t[4], const float s[4]) {
  // The quaternion is read as x, y, z, w and is not normalized here, so it must be of unit length
  // or the rotation block picks up an extra scale. For (0, 0, sin 45, cos 45), a quarter turn
  // about Z, the rows come out as (0 -1 0), (1 0 0), (0 0 1), which sends x to y.
  double x = q[0], y = q[1], z = q[2], w = q[3];
  double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                 2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                 2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
  Matrix m{};
  for (int row = 0; row < 3; ++row) {
    // Multiplying each column, not each row, by its scale factor puts S on the right of R, so a
    // point is scaled before it is rotated.
    for (int column = 0; column < 3; ++column) m[row * 4 + column] = r[row * 3 + column] * s[column];
    m[row * 4 + 3] = t[row];
  }
  m[15] = 1;
  return m;
}

// (x, y, z) -> (x, z, -y) applied to the left.
Matrix yUp(const Matrix& m) {
  // Rows 0 and 3 stay as copied. Rows 1 and 2 must be read from m and not from result, because row
  // 1 is overwritten before row 2 needs its old values. A translation of (1, 2, 3) becomes (1, 3,
  // -2).
  Matrix result = m;
  for (int column = 0; column < 4; ++column) {
    result[1 * 4 + column] = m[2 * 4 + column];
    result[2 * 4 + column] = -m[1 * 4 + column];
  }
  return result;
}

// A failed ASSERT_NEAR returns from this helper only, so each matrix reports at most its first
// differing element and the calling test goes on to the next joint or frame.
void expectNear(const Matrix& actual, const Matrix& expected, double tolerance, const std::string& where) {
  for (int i = 0; i < 16; ++i) ASSERT_NEAR(actual[i], expected[i], tolerance) << where << " element " << i;
}

struct Extracted {
  Zent::Scene::Document document;
  Zent::Tools::Skeleton skeleton;
  std::vector<std::string> names;
  Zent::Tools::Animation animation;
  // Keyed by name so that the two files may list their targets in different orders. If two targets
  // share a geometry name, the later index replaces the earlier one.
  std::map<std::string, size_t> channelOfTarget;  // morph target name -> user channel index
};

// Returns void because gtest's ASSERT macros need it, so results go through out. The skeleton
// comes first, then a channel for each usable morph target, and last the animation, which needs
// both.
void extract(const std::string& path, Extracted& out) {
  ASSERT_TRUE(Zent::Import::loadSceneDocument(path, out.document)) << out.document.lastError();
  Zent::Tools::HashList hashes;
  Zent::Extract::ExtractedSkeleton scene = Zent::Extract::extractSkeletonFromDocument(out.document, {}, hashes);
  out.skeleton = std::move(scene.skeleton);
  out.names = std::move(scene.jointNames);
  // The morph channels are added to a copy, so out.skeleton keeps the channels it was extracted
  // with while the bind skeleton tells extractAnimation which weights to produce.
  Zent::Tools::Skeleton bind = out.skeleton;
  for (const Zent::Scene::Controller& controller : out.document.controllers()) {
    for (const Zent::Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry || !target.weight) continue;
      Zent::Tools::UserChannel channel;
      channel.nodeNameHash = Zent::Tools::nameHash(controller.name);
      channel.channelNameHash = Zent::Tools::nameHash(target.geometry->name);
      // The index is taken before push_back, so it is the position the new channel is about to
      // get.
      out.channelOfTarget[target.geometry->name] = bind.userChannels.size();
      bind.userChannels.push_back(channel);
    }
  }
  // The count is stored apart from the vector and has to be brought up to date after the pushes.
  bind.numUserChannels = static_cast<uint32_t>(bind.userChannels.size());
  out.animation = Zent::Extract::extractAnimation(out.document, bind, out.skeleton, {}, hashes);
}

class Twins : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Twins, SameSkeletonAndAnimation) {
  ZENT_REQUIRE_SHARED();
  std::string corpus = ZentTest::sharedDir() + "/corpus/";
  Extracted gltf, collada;
  // An ASSERT inside extract leaves only extract. This wrapper ends the test too, so that a
  // half-filled scene is not compared.
  ASSERT_NO_FATAL_FAILURE(extract(corpus + GetParam().first, gltf));
  ASSERT_NO_FATAL_FAILURE(extract(corpus + GetParam().second, collada));

  // Equal names and parents, in the same order, are what allow one index j to stand for the same
  // joint in both scenes below.
  ASSERT_EQ(gltf.names, collada.names);
  ASSERT_EQ(gltf.skeleton.parentIndices, collada.skeleton.parentIndices);
  for (size_t j = 0; j < gltf.names.size(); ++j) {
    // Only roots take the basis change. With B on the left of a root, (B * P) * C equals B * (P *
    // C), so a child's local transform C stays the same while its world transform still turns.
    bool root = gltf.skeleton.parentIndices[j] < 0;
    // Poses are compared as matrices because q and -q are different numbers for the same rotation.
    auto pose = [](const Zent::Tools::JointTransform& p) { return compose(p.rotation, p.translation, p.scale); };
    Matrix expected = pose(collada.skeleton.basePose[j]);
    expectNear(pose(gltf.skeleton.basePose[j]), root ? yUp(expected) : expected, 1e-5, "base pose of " + gltf.names[j]);
  }

  ASSERT_EQ(gltf.animation.jointAnimations.size(), collada.animation.jointAnimations.size());
  size_t frames = 0;
  for (size_t j = 0; j < gltf.names.size(); ++j) {
    const auto& g = gltf.animation.jointAnimations[j];
    const auto& c = collada.animation.jointAnimations[j];
    // The rotation key index also addresses the translation and scale keys, so the three tracks of
    // a joint need one key per frame each.
    ASSERT_EQ(g.rotationKeys.size(), c.rotationKeys.size()) << gltf.names[j];
    bool root = gltf.skeleton.parentIndices[j] < 0;
    for (size_t k = 0; k < g.rotationKeys.size(); ++k) {
      Matrix actual = compose(g.rotationKeys[k].value, g.translationKeys[k].value, g.scaleKeys[k].value);
      Matrix expected = compose(c.rotationKeys[k].value, c.translationKeys[k].value, c.scaleKeys[k].value);
      expectNear(actual, root ? yUp(expected) : expected, 1e-4, gltf.names[j] + " frame " + std::to_string(k));
      EXPECT_NEAR(g.rotationKeys[k].time, c.rotationKeys[k].time, 1e-5);
    }
    frames = std::max(frames, g.rotationKeys.size());
  }
  // Without this, two clips with no more than a single key per joint would pass as equal
  // animation.
  EXPECT_GT(frames, 1u);
  EXPECT_EQ(gltf.animation.numFrames, collada.animation.numFrames);

  ASSERT_EQ(gltf.channelOfTarget.size(), collada.channelOfTarget.size());
  for (const auto& [target, channel] : gltf.channelOfTarget) {
    // Together with the equal map sizes this proves that both scenes have the same target names,
    // and it keeps the operator[] lookup below from inserting a channel 0 for an absent name.
    ASSERT_TRUE(collada.channelOfTarget.count(target)) << target;
    const auto& g = gltf.animation.userChannelAnimations[channel].keys;
    const auto& c = collada.animation.userChannelAnimations[collada.channelOfTarget[target]].keys;
    ASSERT_EQ(g.size(), c.size()) << target;
    for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k].value[0], c[k].value[0], 1e-4) << target << " frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Twins,
                         testing::Values(std::make_pair("fbx_huesitos.glb", "fbx_huesitos_matrix.dae"),
                                         std::make_pair("morph_rig.glb", "morph_rig_matrix_weights_handmade.dae")),
                         [](const testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
                           // Test names come from the glTF file alone, so the first member of each
                           // pair must differ from the others.
                           return ZentTest::caseName(info.param.first);
                         });

}  // namespace
