#pragma once
// Base poses that a binary skeleton must not carry: a pose with a value that is
// not finite, or a rotation that is not a unit quaternion. Decomposing a
// matrix whose columns overflow gives exactly such poses (an infinite scale
// with the rotation (0, 0, 0, 0.5)); the animation modes and the runtime
// cannot use them. A scale of zero on an axis (a joint hidden by scaling it
// flat, or a scale so small that its square underflows) is finite and its
// rotation is built from the other axes: such a pose is stored as it is.
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"

namespace Zent::Tools {

// How far a base rotation's length may stray from 1.
constexpr float BASE_ROTATION_LENGTH_TOLERANCE = 0.001f;

// What is wrong with one pose ("scale (inf, 1, 1) is not finite", ...), or
// nothing when it can be stored.
std::optional<std::string> basePoseFault(const JointTransform& pose);

// Checks every joint's base pose. On the first bad one prints the reason
// "Joint '<name>': <fault>" and an explanatory line on standard error and
// raises "skeleton(231)". names holds the joint names in joint order (a joint
// without one is named by its index).
void checkBasePoses(const Skeleton& skeleton, const std::vector<std::string>& names);

}  // namespace Zent::Tools
