// The packing-spec search on the key lists of a real motion-capture take, as
// the compiler hands them over (reduced): the library chooses exactly the
// spec of the straightforward search on every list.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/encoding/bitpacking.h"
#include "support/real_take.h"
#include "support/reference_packing_search.h"
#include "support/test_support.h"

namespace {

using Zent::Tools::AnimationKey;
using Zent::Tools::PackingSpec;
using Zent::Tools::TrackKind;

std::vector<std::array<float, 4>> valuesOf(const std::vector<AnimationKey>& keys) {
  std::vector<std::array<float, 4>> values;
  for (const AnimationKey& key : keys) values.push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
  return values;
}

}  // namespace

TEST(PackingSearchRealTake, ChoosesTheSpecOfTheStraightforwardSearchOnEveryList) {
  ZENT_REQUIRE_SHARED();
  ZentTest::TempDir dir;
  Zent::Tools::Skeleton skeleton;
  Zent::Tools::Animation animation;
  ZentTest::loadRealTake(dir, skeleton, animation);
  if (HasFatalFailure()) return;

  size_t searched = 0;
  size_t longLists = 0;
  for (Zent::Tools::JointAnimation& joint : animation.jointAnimations) {
    for (AnimationKey& key : joint.rotationKeys) ZentTest::normaliseQuaternion(key.value);
    const std::pair<std::vector<AnimationKey>*, TrackKind> lists[] = {{&joint.rotationKeys, TrackKind::Rotation},
                                                                      {&joint.translationKeys, TrackKind::Translation},
                                                                      {&joint.scaleKeys, TrackKind::Scale}};
    for (const auto& [keys, kind] : lists) {
      const bool rotation = kind == TrackKind::Rotation;
      Zent::Tools::reduceKeyList(*keys, 0.001f, rotation);
      const std::vector<std::array<float, 4>> values = valuesOf(*keys);
      if (values.size() >= 100) ++longLists;
      for (const float tolerance : {0.001f, 0.0001f}) {
        const PackingSpec start = Zent::Tools::startingPackingSpec(kind);
        const std::optional<PackingSpec> expected = ZentTest::referencePackingSearch(values, start, tolerance, rotation);
        PackingSpec actual = start;
        const bool found = Zent::Tools::searchPackingSpec(values, actual, tolerance, rotation);
        ASSERT_EQ(found, expected.has_value()) << "kind " << static_cast<int>(kind) << " tolerance " << tolerance;
        if (found) {
          EXPECT_TRUE(actual == *expected) << "kind " << static_cast<int>(kind) << " tolerance " << tolerance;
        }
        ++searched;
      }
    }
  }
  EXPECT_EQ(searched, 31u * 3u * 2u);
  EXPECT_GE(longLists, 20u);  // most joints move: their lists keep hundreds of keys
}
