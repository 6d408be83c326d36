#pragma once
// Sample times between the keys of curved segments (glTF CUBICSPLINE) of the
// curves that the compiled clip follows between keys: the clip's grid is made
// finer by a whole factor, and the segments whose straight line strays from
// the curve get every point of the finer grid inside them, so that straight
// lines between the samples stay within FOLLOWED_CURVE_TOLERANCE of the curve
// (key reduction then drops the samples it does not need). The tolerance is
// fixed, a tenth of the default optimizer tolerance, so that every compile of
// a document, and its accuracy check, samples it on the same grid.
#include <cstdint>
#include <optional>
#include <vector>

#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

constexpr float FOLLOWED_CURVE_TOLERANCE = 0.0001f;

struct FollowedGrid {
  float samplePeriod = 0.0f;  // the finer grid's period
  std::vector<float> times;   // every sample time, ascending
};

// `times`: the ascending sample times (the union of the key times);
// `period`: their sample period; `maxTimes`: the most sample times the clip
// may take (its key memory and matrix products). The grid is at most as fine
// as keeps the clip within the frame limit, the time limit and a period of
// 2^-10 s; when that is not fine enough, a warning on standard error says how
// closely the curves are followed. Returns nothing when no segment needs
// samples between its keys (the times then stay as they are).
std::optional<FollowedGrid> followCurvesBetweenKeys(const std::vector<Scene::AnimatedObject*>& objects,
                                                    const std::vector<float>& times, float period, uint64_t maxTimes);

}  // namespace Zent::Extract
