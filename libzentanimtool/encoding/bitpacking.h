#pragma once
// Choice of the narrowest packing spec that keeps every key within tolerance.
#include <array>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/encoding/encoding.h"

namespace Zent::Tools {

// Specs of one compilation.
struct PackingSpecSet {
  PerKind<PackingSpec> constantSpecs = {{startingPackingSpec(TrackKind::Rotation),
                                         startingPackingSpec(TrackKind::Translation),
                                         startingPackingSpec(TrackKind::Scale), startingPackingSpec(TrackKind::User)}};
  // One per joint (rotation, translation, scale) or per user channel.
  PerKind<std::vector<PackingSpec>> channelSpecs;
};

// True when every value, encoded under spec, cut to the field widths and
// decoded, lies within tolerance of itself (rotationError for rotations,
// vectorError with component 3 kept for the other kinds). An empty list passes.
bool passesTolerance(const std::vector<AnimationKey>& keys, const PackingSpec& spec, float tolerance, bool rotation);
bool passesTolerance(const std::vector<std::array<float, 4>>& values, const PackingSpec& spec, float tolerance,
                     bool rotation);
bool passesTolerance(const float (*values)[4], size_t count, const PackingSpec& spec, float tolerance, bool rotation);

// The narrowest spec, searched from spec (in: the starting spec, out: the
// result), under which every value passes. The tolerance must be finite.
// Prints "Error: unable to compress channel, tolerance is too low" and raises
// "libzentanimtool_bitpacking(541)" when no spec passes.
void findPackingSpec(const std::vector<AnimationKey>& keys, PackingSpec& spec, float tolerance, bool rotation);
void findPackingSpec(const std::vector<std::array<float, 4>>& values, PackingSpec& spec, float tolerance,
                     bool rotation);
// The same search, quietly: false (and spec unchanged) when no spec passes.
bool searchPackingSpec(const std::vector<std::array<float, 4>>& values, PackingSpec& spec, float tolerance,
                       bool rotation);

}  // namespace Zent::Tools
