#pragma once
// Limits of the binary animation that follow from counts: its header block and
// its weight blocks are addressed by signed 16-bit sizes. Checking them from
// the counts lets a compilation that cannot be written fail before it builds
// frame sets, instead of at the very end of the writing.
#include <cstdint>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"

namespace Zent::Tools {

// The largest size a signed 16-bit size field can hold.
constexpr uint32_t MAX_16_BIT_SIZE = 32767;

// The number of frame sets an animation of numFrames frames gets at the least:
// a frame set covers at most 129 frames and the last frame starts one of its own.
uint32_t minimumFrameSetCount(uint32_t numFrames);

// Whether the writer stores the weight blocks: some joint or user-channel
// weight is at most 0.99803918 (bit pattern 0x3F7F7F7F), so stores as a byte
// below 255.
bool writesWeightBlocks(const Animation& animation);

// The sizes of the joint and user-channel weight blocks, 0 when the writer
// leaves them out (every weight above 0.99803918).
struct WeightBlockSizes {
  uint32_t joints = 0;
  uint32_t userChannels = 0;
};
WeightBlockSizes weightBlockSizes(const Animation& animation);

// A size the header block (from the file start to the end of the frame-set
// tables, aligned) is certain to reach: the fixed header, the channel index
// tables, the constant values of the kinds that are not bit-packed, the
// locomotion delta and the frame-set tables. Tracks count as they stand; with
// lightTracksPending set, a track lighter than the weight filter's threshold
// counts as emptied (the filter is still to run).
uint64_t headerBlockLowerBound(const Animation& animation, const CompressionInfo& info, bool lightTracksPending);

// Raises "libzentanimtool_animation(2876)" when a weight block would not fit.
void checkWeightBlockSizes(const Animation& animation);

// Raises "libzentanimtool_animation(2875)" when headerBlockLowerBound exceeds
// MAX_16_BIT_SIZE.
void checkHeaderBlockSize(const Animation& animation, const CompressionInfo& info, bool lightTracksPending);

}  // namespace Zent::Tools
