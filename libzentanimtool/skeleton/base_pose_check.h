#pragma once
// Base poses that a binary skeleton must not carry: a pose with a value that is
// not finite, a scale that is zero (or whose reciprocal overflows) on an axis,
// or a rotation that is not a unit quaternion. Decomposing a matrix whose
// columns overflow gives exactly such poses (an infinite scale with the
// rotation (0, 0, 0, 0.5)); the animation modes, the additive builder (which
// divides by the base scale) and the runtime cannot use them.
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
