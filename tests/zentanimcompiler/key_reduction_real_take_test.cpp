// Key reduction on the key lists of a real motion-capture take (31 joints x
// 2752 frames at 120 fps, fingers nearly still throughout): the library keeps
// exactly the keys of the straightforward scan on every list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/hash_list.h"
#include "support/reference_key_reduction.h"
#include "support/test_support.h"
#include "zentanimcompiler/animation_extraction.h"
#include "zentanimcompiler/skeleton_extraction.h"

namespace {

using Zent::Tools::Animation;
using Zent::Tools::AnimationKey;
using Zent::Tools::Skeleton;

bool sameKeys(const std::vector<AnimationKey>& a, const std::vector<AnimationKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].time, &b[i].time, sizeof(float)) != 0 ||
        std::memcmp(a[i].value, b[i].value, sizeof(a[i].value)) != 0 || a[i].flags != b[i].flags)
      return false;
  }
  return true;
}

void normalise(float q[4]) {
  const float scale = 1.0f / sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * scale;
}

}  // namespace

TEST(KeyReductionRealTake, KeepsTheKeysOfTheStraightforwardScanOnEveryList) {
  const std::string packed = ZentTest::sharedDir() + "/corpus/cmu_01_01_full_matrix.dae.xz";
  ZENT_REQUIRE_SHARED();
  ZentTest::TempDir dir;
  const ZentTest::RunResult unpacked = ZentTest::runProgram("/usr/bin/xz", {"-dc", packed});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  const std::string take = dir.file("take.dae");
  ZentTest::writeText(take, unpacked.out);

  ZentTest::CapturedMessages messages;
  Zent::Tools::HashList hashes;
  Zent::Collada::Document document;
  ASSERT_TRUE(document.load(take));
  Skeleton skeleton;
  Zent::Compiler::extractSkeletonFromDocument(document, "", 0.0f, false, hashes, skeleton, nullptr);
  Animation animation = Zent::Compiler::extractAnimation(document, skeleton, skeleton, false, false, hashes);
  ASSERT_EQ(animation.jointAnimations.size(), 31u);
  ASSERT_EQ(animation.numFrames, 2752u);

  // The lists as the compiler reduces them: unit rotations, bind-pose and
  // constant tracks gone.
  for (Zent::Tools::JointTransform& pose : skeleton.basePose) normalise(pose.rotation);
  for (Zent::Tools::JointAnimation& joint : animation.jointAnimations)
    for (AnimationKey& key : joint.rotationKeys) normalise(key.value);
  Zent::Tools::removeBindPoseTracks(animation, skeleton, 0.001f);
  Zent::Tools::collapseConstantTracks(animation, 0.001f);

  size_t longLists = 0;
  size_t fullLists = 0;  // still sampled at every frame
  for (float tolerance : {0.001f, 0.0001f}) {
    for (size_t j = 0; j < animation.jointAnimations.size(); ++j) {
      const Zent::Tools::JointAnimation& joint = animation.jointAnimations[j];
      const std::vector<AnimationKey>* lists[3] = {&joint.rotationKeys, &joint.translationKeys, &joint.scaleKeys};
      for (int kind = 0; kind < 3; ++kind) {
        const std::vector<AnimationKey>& keys = *lists[kind];
        if (keys.size() < 2) continue;
        ++longLists;
        if (keys.size() == 2752) ++fullLists;
        std::vector<AnimationKey> reduced = keys;
        Zent::Tools::reduceKeyList(reduced, tolerance, kind == 0);
        const std::vector<AnimationKey> expected = ZentTest::referenceReduceKeyList(keys, tolerance, kind == 0);
        EXPECT_TRUE(sameKeys(reduced, expected)) << "joint " << j << " kind " << kind << " tolerance " << tolerance
                                                 << ": " << reduced.size() << " keys instead of " << expected.size();
      }
    }
  }
  // Most of the 31 joints move, each list sampled at all 2752 frames.
  EXPECT_GE(longLists, 2u * 20u);
  EXPECT_EQ(fullLists, longLists);
}
