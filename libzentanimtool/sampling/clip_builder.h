#pragma once
// Turning the library's skeleton and decoded animation into the sampler's
// value types.
#include "zentanim/sampler.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Sampling {

enum class TrackType { Rotation, Linear };

Skeleton buildSkeleton(const Tools::Skeleton& skeleton);

Clip buildClip(const Tools::Animation& animation);

}  // namespace Zent::Sampling
