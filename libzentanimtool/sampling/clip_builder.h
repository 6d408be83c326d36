#pragma once
// Turning the library's skeleton and decoded animation into the sampler's
// value types.
#include "zentanim/sampler.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Sampling {

enum class TrackType { Rotation, Linear };

// Prepares one key list; frames 0 .. numFrames - 1 of the given period get
// their lookup start.
Track buildTrack(const std::vector<Tools::AnimationKey>& keys, TrackType type, float samplePeriod,
                 uint32_t numFrames);

Skeleton buildSkeleton(const Tools::Skeleton& skeleton);

Clip buildClip(const Tools::Animation& animation);

}  // namespace Zent::Sampling
