#include "libzentanimtool/budget/track_cost.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/encoding/bitpacking.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Budget {
namespace {

using Tools::TrackKind;

// Shares of a bit-packed track's tolerance given to key reduction: keys cost
// a full value each, so reduction usually takes most of it.
constexpr float REDUCTION_SHARES[] = {0.55f, 0.75f, 0.9f};
// Frames per frame set without a buffer limit: each starts with an initial value.
constexpr uint32_t FRAMES_PER_SET = 129;

void normalise(float q[4]) {
  const float scale = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] = q[i] * scale;
}

bool allWithin(const std::vector<Tools::AnimationKey>& keys, const float reference[4], float tolerance, bool rotation) {
  for (const Tools::AnimationKey& key : keys) {
    const float error = rotation ? Tools::rotationError(key.value, reference) : Tools::vectorError(key.value, reference);
    if (error > tolerance) return false;
  }
  return true;
}

uint32_t plainWidth(TrackKind kind, uint32_t compressionType) {
  if (kind == TrackKind::Rotation) return compressionType == Tools::COMPRESSION_TYPE_SMALLEST_3 ? 48 : 128;
  return kind == TrackKind::User ? 32 : 96;
}

}  // namespace

TrackSplit splitTolerance(uint32_t compressionType, float tolerance, float reductionShare) {
  switch (compressionType) {
    case Tools::COMPRESSION_TYPE_BITPACKED:
      return {tolerance * reductionShare, tolerance * (1.0f - reductionShare)};
    case Tools::COMPRESSION_TYPE_SMALLEST_3:
      return {std::max(tolerance - SMALLEST_3_ERROR, tolerance * 0.25f), 0.0f};
    default:
      return {tolerance, 0.0f};
  }
}

TrackCostModel::TrackCostModel(const Tools::Animation& animation, const Tools::Skeleton& bind)
    : numFrames_(animation.numFrames),
      numFrameSets_(animation.numFrames / FRAMES_PER_SET + 1) {
  for (TrackKind kind : Tools::TRACK_KINDS) {
    for (size_t c = 0; c < Tools::channelCount(animation, kind); ++c) {
      const std::vector<Tools::AnimationKey>& keys = Tools::keysOf(animation, kind, c);
      if (keys.empty()) continue;
      tracks_.push_back({kind, static_cast<uint32_t>(c)});
      keys_.push_back(keys);
      Tools::AnimationKey rest;
      if (kind != TrackKind::User && c < bind.basePose.size()) {
        const Tools::JointTransform& pose = bind.basePose[c];
        const float* value = kind == TrackKind::Rotation      ? pose.rotation
                             : kind == TrackKind::Translation ? pose.translation
                                                              : pose.scale;
        std::copy(value, value + 4, rest.value);
        if (kind == TrackKind::Rotation) normalise(rest.value);
      }
      rest_.push_back(rest);
      if (kind == TrackKind::Rotation)
        for (Tools::AnimationKey& key : keys_.back()) normalise(key.value);
    }
  }
  cache_.resize(tracks_.size());
}

double TrackCostModel::bytesWithSplit(size_t t, uint32_t compressionType, const TrackSplit& split) const {
  const TrackKind kind = tracks_[t].kind;
  const bool rotation = kind == TrackKind::Rotation;
  std::vector<Tools::AnimationKey> keys = keys_[t];
  if (allWithin(keys, rest_[t].value, split.reduction, rotation)) return 0.0;
  if (allWithin(keys, keys.front().value, split.reduction, rotation)) keys.resize(1);
  Tools::reduceKeyList(keys, split.reduction, rotation);
  uint32_t width = plainWidth(kind, compressionType);
  if (compressionType == Tools::COMPRESSION_TYPE_BITPACKED) {
    std::vector<std::array<float, 4>> values;
    values.reserve(keys.size());
    for (const Tools::AnimationKey& key : keys) values.push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
    const Tools::PackingSpec start = Tools::startingPackingSpec(kind);
    Tools::PackingSpec spec = start;
    for (float tolerance = split.packing; tolerance < 4.0f; tolerance = std::max(tolerance * 2.0f, 1e-7f)) {
      if (Tools::searchPackingSpec(values, spec, tolerance, rotation)) break;
      spec = start;
    }
    width = Tools::valueWidth(kind, spec);
  }
  if (keys.size() == 1) return width / 8.0;
  const double specBytes = compressionType == Tools::COMPRESSION_TYPE_BITPACKED ? 4.0 : 0.0;
  return (static_cast<double>(keys.size() + numFrameSets_) * width + numFrames_) / 8.0 + specBytes;
}

double TrackCostModel::bytes(size_t t, uint32_t compressionType, float tolerance, TrackSplit& split) {
  const Key key{compressionType, tolerance};
  auto found = cache_[t].find(key);
  if (found == cache_[t].end()) {
    Cost best{0.0, {}};
    bool first = true;
    const size_t shares = compressionType == Tools::COMPRESSION_TYPE_BITPACKED ? std::size(REDUCTION_SHARES) : 1;
    for (size_t s = 0; s < shares; ++s) {
      const TrackSplit candidate = splitTolerance(compressionType, tolerance, REDUCTION_SHARES[s]);
      const double bytes = bytesWithSplit(t, compressionType, candidate);
      if (first || bytes < best.bytes) best = {bytes, candidate};
      first = false;
    }
    found = cache_[t].emplace(key, best).first;
  }
  split = found->second.split;
  return found->second.bytes;
}

}  // namespace Zent::Budget
