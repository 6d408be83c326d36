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
#include "support/real_take.h"
#include "support/reference_key_reduction.h"
#include "support/test_support.h"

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

}  // namespace

TEST(KeyReductionRealTake, KeepsTheKeysOfTheStraightforwardScanOnEveryList) {
  ZENT_REQUIRE_SHARED();
  ZentTest::TempDir dir;
  Skeleton skeleton;
  Animation animation;
  ZentTest::loadRealTake(dir, skeleton, animation);
  if (HasFatalFailure()) return;

  // The lists as the compiler reduces them: unit rotations, bind-pose and
  // constant tracks gone.
  for (Zent::Tools::JointTransform& pose : skeleton.basePose) ZentTest::normaliseQuaternion(pose.rotation);
  for (Zent::Tools::JointAnimation& joint : animation.jointAnimations)
    for (AnimationKey& key : joint.rotationKeys) ZentTest::normaliseQuaternion(key.value);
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
