#pragma once
// Key preparation and reduction on the compiler's working copy of an animation.
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/core/track_kind.h"

namespace Zent::Tools {

// A tolerance for every track: per kind, one per joint (rotation,
// translation, scale) or per user channel (User).
using TrackTolerances = PerKind<std::vector<float>>;

// The same tolerance for every track of the animation.
TrackTolerances uniformTolerances(const Animation& animation, float tolerance);

// Prints the "180 degrees apart" warning for the first such pair; changes nothing.
void warnHalfTurnRotations(const Animation& animation, float tolerance);
void removeBindPoseTracks(Animation& animation, const Skeleton& skeleton, float tolerance);
void collapseConstantTracks(Animation& animation, float tolerance);
// Whether the weight filter empties a track of this weight (below 1/255, one
// step of the stored weight byte).
bool isLightTrack(float weight);
void removeLightTracks(Animation& animation);
void reduceKeys(Animation& animation, float tolerance);
// The same three steps with a tolerance of each track's own; lists shorter
// than the channel counts leave the remaining tracks as they are.
void removeBindPoseTracks(Animation& animation, const Skeleton& skeleton, const TrackTolerances& tolerances);
void collapseConstantTracks(Animation& animation, const TrackTolerances& tolerances);
void reduceKeys(Animation& animation, const TrackTolerances& tolerances);
// One list; rotation selects interpolateRotation/rotationError.
void reduceKeyList(std::vector<AnimationKey>& keys, float tolerance, bool rotation);

// Key reduction that finds each segment's end by doubling and halving
// instead of trying every end in turn: every segment it keeps passes the
// same test (each key it spans and each midpoint between two of them within
// the tolerance), but the end it finds need not be the first one that fails,
// so it may keep other keys than reduceKeyList. Its cost grows with n log n
// of a segment's length instead of n squared, which matters at loose
// tolerances. The command line never uses it.
void reduceKeyListBySearch(std::vector<AnimationKey>& keys, float tolerance, bool rotation);
void reduceKeysBySearch(Animation& animation, const TrackTolerances& tolerances);

}  // namespace Zent::Tools
