#pragma once
// The tracks the error budget chooses tolerances for, and how a track's
// tolerance is spent between key reduction and its encoding.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/track_kind.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Budget {

// A joint's rotation, translation or scale, or a user channel (index is the
// joint or the user channel).
struct TrackId {
  Tools::TrackKind kind = Tools::TrackKind::Rotation;
  uint32_t index = 0;
};

// Every track with keys, kind by kind in channel order.
inline std::vector<TrackId> tracksWithKeys(const Tools::Animation& animation) {
  std::vector<TrackId> tracks;
  for (Tools::TrackKind kind : Tools::TRACK_KINDS)
    for (size_t c = 0; c < Tools::channelCount(animation, kind); ++c)
      if (!Tools::keysOf(animation, kind, c).empty()) tracks.push_back({kind, static_cast<uint32_t>(c)});
  return tracks;
}

// The largest quaternion component error of a smallest-three rotation: one
// step of its 15-bit fields (1 / 23169.77) and the rebuilt component's share.
constexpr float SMALLEST_3_ERROR = 6e-5f;

struct TrackSplit {
  float reduction = 0.0f;  // key reduction tolerance
  float packing = 0.0f;    // bit-packing tolerance (bit-packed kinds only)
};

// A bit-packed track gives reductionShare of its tolerance to key reduction
// and the rest to bit-packing; a smallest-three rotation leaves the
// encoding's own error out of its reduction tolerance; plain floats give it
// all to key reduction.
inline TrackSplit splitTolerance(uint32_t compressionType, float tolerance, float reductionShare) {
  switch (compressionType) {
    case Tools::COMPRESSION_TYPE_BITPACKED:
      return {tolerance * reductionShare, tolerance * (1.0f - reductionShare)};
    case Tools::COMPRESSION_TYPE_SMALLEST_3:
      return {std::max(tolerance - SMALLEST_3_ERROR, tolerance * 0.25f), 0.0f};
    default:
      return {tolerance, 0.0f};
  }
}

}  // namespace Zent::Budget
