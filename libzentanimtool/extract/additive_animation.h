#pragma once
// Animations relative to a base animation (-additiveanim) or to their own
// first frame (-selfadditiveanim).
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Extract {

enum class Interpolation { Linear, Rotation };

// Value of a key list at time t (the base lookup of additive animations):
// the segment found half a period after t, or the one before it when t lies
// before that segment (a base keyed more coarsely than the animation); end
// values hold outside the keys. An empty list raises
// "libzentanimtool_animation(1321)".
void sampleKeys(const std::vector<Tools::AnimationKey>& keys, float t, float period, Interpolation interpolation,
                float out[4]);

// The animation relative to the base. A zero base scale under a non-zero
// scale has no finite ratio and raises "animation(621)".
Tools::Animation buildAdditiveAnimation(const Tools::Animation& base, const Tools::Animation& animation,
                                        const Tools::Skeleton& bindSkeleton, bool selfAdditive);

}  // namespace Zent::Extract
