#pragma once
// Key preparation and reduction on the compiler's working copy of an animation.
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Tools {

// Prints the "180 degrees apart" warning for the first such pair; changes nothing.
void warnHalfTurnRotations(const Animation& animation, float tolerance);
void removeBindPoseTracks(Animation& animation, const Skeleton& skeleton, float tolerance);
void collapseConstantTracks(Animation& animation, float tolerance);
// Whether the weight filter empties a track of this weight (below 1/255, one
// step of the stored weight byte).
bool isLightTrack(float weight);
void removeLightTracks(Animation& animation);
void reduceKeys(Animation& animation, float tolerance);
// One list; rotation selects interpolateRotation/rotationError.
void reduceKeyList(std::vector<AnimationKey>& keys, float tolerance, bool rotation);

}  // namespace Zent::Tools
