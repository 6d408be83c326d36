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
#include "support/reference_packing_search.h"
#include "support/test_support.h"
#include "zentanimcompiler/animation_extraction.h"
#include "zentanimcompiler/skeleton_extraction.h"

namespace {

using Zent::Tools::AnimationKey;
using Zent::Tools::PackingSpec;
using Zent::Tools::TrackKind;

void normalise(float q[4]) {
  const float scale = 1.0f / sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * scale;
}

std::vector<std::array<float, 4>> valuesOf(const std::vector<AnimationKey>& keys) {
  std::vector<std::array<float, 4>> values;
  for (const AnimationKey& key : keys) values.push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
  return values;
}

}  // namespace

TEST(PackingSearchRealTake, ChoosesTheSpecOfTheStraightforwardSearchOnEveryList) {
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
  Zent::Tools::Skeleton skeleton;
  Zent::Compiler::extractSkeletonFromDocument(document, "", 0.0f, false, hashes, skeleton, nullptr);
  Zent::Tools::Animation animation =
      Zent::Compiler::extractAnimation(document, skeleton, skeleton, false, false, hashes);
  ASSERT_EQ(animation.jointAnimations.size(), 31u);

  size_t searched = 0;
  size_t longLists = 0;
  for (Zent::Tools::JointAnimation& joint : animation.jointAnimations) {
    for (AnimationKey& key : joint.rotationKeys) normalise(key.value);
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
