#pragma once
// What one track costs in a binary animation at a given tolerance, without
// compiling the clip: the track's keys go through bind-pose removal,
// constant detection and key reduction, and its kept keys through the
// packing-spec search, as the compiler does them; the bytes are those of the
// kept keys, the track's share of the intra-frame bits, its initial values
// per frame set and its packing spec. The results are kept: the search asks
// for the same tolerances again and again.
#include <cstdint>
#include <map>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/core/track_kind.h"

namespace Zent::Budget {

// A track of the clip: a joint's rotation, translation or scale, or a user
// channel (index is the joint or the user channel).
struct TrackId {
  Tools::TrackKind kind = Tools::TrackKind::Rotation;
  uint32_t index = 0;
};

// How a track's tolerance is spent: the part given to key reduction (the
// rest goes to bit-packing).
struct TrackSplit {
  float reduction = 0.0f;
  float packing = 0.0f;
};

class TrackCostModel {
 public:
  TrackCostModel(const Tools::Animation& animation, const Tools::Skeleton& bind);

  // Every track with keys in the source.
  const std::vector<TrackId>& tracks() const { return tracks_; }

  // The bytes of track t (an index into tracks()) when its kind is stored
  // with compressionType and its tolerance is `tolerance`, for the best of
  // the splits tried; `split` receives that split.
  double bytes(size_t t, uint32_t compressionType, float tolerance, TrackSplit& split);

 private:
  double bytesWithSplit(size_t t, uint32_t compressionType, const TrackSplit& split) const;

  struct Key {
    uint32_t compressionType;
    float tolerance;
    bool operator<(const Key& other) const {
      return compressionType != other.compressionType ? compressionType < other.compressionType
                                                      : tolerance < other.tolerance;
    }
  };
  struct Cost {
    double bytes;
    TrackSplit split;
  };

  std::vector<TrackId> tracks_;
  std::vector<std::vector<Tools::AnimationKey>> keys_;  // per track, rotations normalised
  std::vector<Tools::AnimationKey> rest_;               // per track: the bind pose value (0 for user channels)
  std::vector<std::map<Key, Cost>> cache_;
  uint32_t numFrames_ = 0;
  uint32_t numFrameSets_ = 0;
};

// The largest quaternion component error of a smallest-three rotation: one
// step of its 15-bit fields (1 / 23169.77) and the rebuilt component's share.
constexpr float SMALLEST_3_ERROR = 6e-5f;

// The reduction and packing tolerances of a track of tolerance t under a
// compression type, for a reduction share (bit-packing only).
TrackSplit splitTolerance(uint32_t compressionType, float tolerance, float reductionShare);

}  // namespace Zent::Budget
