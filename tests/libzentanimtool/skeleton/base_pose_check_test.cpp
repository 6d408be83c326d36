// Base poses a binary skeleton must not carry: non-finite values, a rotation
// that is not a unit quaternion. A scale of zero on an axis is stored.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "libzentanimtool/skeleton/base_pose_check.h"
#include "support/test_support.h"

using namespace Zent::Tools;

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
  const char* name;
  std::function<void(JointTransform&)> change;
  const char* fault;  // nullptr: the pose is accepted
};

}  // namespace

TEST(BasePoseCheck, FaultsOfOnePose) {
  const float halfTurn = std::sqrt(0.5f);
  const Case cases[] = {
      {"identity", [](JointTransform&) {}, nullptr},
      {"a quarter turn, a translation and a mirrored-free scale",
       [&](JointTransform& p) {
         p.rotation[0] = halfTurn;
         p.rotation[3] = halfTurn;
         p.translation[1] = -250.0f;
         p.scale[0] = 0.01f;
         p.scale[2] = 40.0f;
       },
       nullptr},
      {"a rotation a little off unit length, within the tolerance", [](JointTransform& p) { p.rotation[3] = 1.0009f; },
       nullptr},
      {"the smallest normal scale", [](JointTransform& p) { p.scale[1] = std::numeric_limits<float>::min(); }, nullptr},
      {"infinite scale (a matrix column that overflows)",
       [](JointTransform& p) {
         p.scale[0] = INF;
         p.rotation[3] = 0.5f;
       },
       "scale (inf, 1, 1, 1) is not finite"},
      {"nan translation", [](JointTransform& p) { p.translation[0] = NaN; },
       "translation (nan, 0, 0, 1) is not finite"},
      {"infinite translation w", [](JointTransform& p) { p.translation[3] = INF; },
       "translation (0, 0, 0, inf) is not finite"},
      {"nan rotation", [](JointTransform& p) { p.rotation[2] = NaN; }, "rotation (0, 0, nan, 1) is not finite"},
      // A joint hidden by a zero scale: finite, its rotation a unit quaternion.
      {"zero scale on y", [](JointTransform& p) { p.scale[1] = 0.0f; }, nullptr},
      {"zero scale on every axis", [](JointTransform& p) { p.scale[0] = p.scale[1] = p.scale[2] = 0.0f; }, nullptr},
      {"negative zero scale", [](JointTransform& p) { p.scale[2] = -0.0f; }, nullptr},
      {"a subnormal scale, whose reciprocal overflows", [](JointTransform& p) { p.scale[0] = 1e-39f; }, nullptr},
      {"the rotation an overflowing matrix decomposes to", [](JointTransform& p) { p.rotation[3] = 0.5f; },
       "rotation (0, 0, 0, 0.5) is not a unit quaternion"},
      {"a zero rotation", [](JointTransform& p) { p.rotation[3] = 0.0f; },
       "rotation (0, 0, 0, 0) is not a unit quaternion"},
      {"a rotation just past the tolerance", [](JointTransform& p) { p.rotation[3] = 1.0011f; },
       "rotation (0, 0, 0, 1.0011) is not a unit quaternion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JointTransform pose;
    c.change(pose);
    const std::optional<std::string> fault = basePoseFault(pose);
    if (c.fault == nullptr) {
      EXPECT_FALSE(fault.has_value()) << *fault;
    } else {
      ASSERT_TRUE(fault.has_value());
      EXPECT_EQ(*fault, c.fault);
    }
  }
}

TEST(BasePoseCheck, NamesTheFirstBadJoint) {
  Skeleton skeleton;
  skeleton.numJoints = 4;
  skeleton.basePose.resize(4);
  skeleton.basePose[1].scale[0] = 0.0f;  // stored as it is
  skeleton.basePose[2].rotation[3] = 0.5f;
  skeleton.basePose[3].translation[1] = INF;

  ZentTest::CapturedMessages messages;
  std::string failure;
  try {
    checkBasePoses(skeleton, {"root", "spine", "arm", "hand"});
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  EXPECT_EQ(failure, "skeleton(231)");
  EXPECT_EQ(messages.err(),
            "Joint 'arm': base pose rotation (0, 0, 0, 0.5) is not a unit quaternion\n"
            "Error: joint 2 has a base pose that cannot be stored\n");

  skeleton.basePose[2] = JointTransform{};
  skeleton.basePose[3] = JointTransform{};
  EXPECT_NO_THROW(checkBasePoses(skeleton, {"root", "spine", "arm", "hand"}));
}
