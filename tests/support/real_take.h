#pragma once
// The real motion-capture take of the shared corpus (31 joints x 2752 frames
// at 120 fps), unpacked and sampled the way the compiler samples it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "support/test_support.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace ZentTest {

// Scales a quaternion to unit length as the compiler does before reducing.
inline void normaliseQuaternion(float q[4]) {
  const float scale = 1.0f / sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * scale;
}

// Unpacks the take into dir and extracts its skeleton and its animation
// against that skeleton. Call after ZENT_REQUIRE_SHARED(); a failure is fatal
// to the calling test (check HasFatalFailure()).
inline void loadRealTake(const TempDir& dir, Zent::Tools::Skeleton& skeleton, Zent::Tools::Animation& animation) {
  const std::string take = dir.file("take.dae");
  ASSERT_TRUE(unpackRealTake(take));

  CapturedMessages messages;
  Zent::Tools::HashList hashes;
  Zent::Scene::Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(take, document));
  skeleton = Zent::Extract::extractSkeletonFromDocument(document, {}, hashes).skeleton;
  animation = Zent::Extract::extractAnimation(document, skeleton, skeleton, {}, hashes);
  ASSERT_EQ(animation.jointAnimations.size(), 31u);
  ASSERT_EQ(animation.numFrames, 2752u);
}

}  // namespace ZentTest
