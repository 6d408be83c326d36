#pragma once
// The binary animation (AnimationLayout in binary_layout.h) and its size statistics.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzentanimtool/animation/frame_sets.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/binary_layout.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/encoding/bitpacking.h"

namespace Zent::Tools {

// Writes the custom data block of an animation; an empty one writes none.
using CustomDataWriter = std::function<void(FileWriter& writer)>;

// Byte counts of the sections of one written animation.
struct AnimationStats {
  uint32_t total = 0, header = 0, channelTables = 0, frameSetDmaArray = 0, frameSetInfoArray = 0;
  PerKind<uint32_t> constantData;
  PerKind<uint32_t> animatedData;
  uint32_t intraFrameBitStreams = 0, packingSpecs = 0, locomotionDelta = 0, customData = 0;
  uint32_t padding() const;
};

AnimationStats writeAnimationBinary(FileWriter& writer, const Animation& animation, const CompressionInfo& info,
                                    const PackingSpecSet& specs, const std::vector<FrameSet>& frameSets,
                                    const CustomDataWriter& customData = {});

// The text report written next to an animation with -stats.
std::string formatStatsReport(const AnimationStats& stats, float duration, float sampleFrequency, uint32_t numFrames,
                              uint32_t numFrameSets, uint32_t numJoints, uint32_t numUserChannels,
                              const ChannelCounts& counts);

}  // namespace Zent::Tools
