#pragma once
// Frame sets: runs of frames that fit the runtime's evaluation buffer.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/encoding/bitpacking.h"

namespace Zent::Tools {

using Value4 = std::array<float, 4>;

// One animated channel of a frame set: its value at the start frame and, for
// each intra frame, whether it has a key there, with the values of those keys.
// User channels use component 0 of each value (the others are 0).
struct FrameSetChannel {
  TrackKind kind = TrackKind::Rotation;
  uint32_t index = 0;  // joint or user channel
  Value4 initial{};
  std::vector<Value4> values;
  std::vector<bool> bits;  // one per intra frame
};

struct FrameSet {
  uint32_t startFrame = 0;
  uint32_t numIntraFrames = 0;
  // The animated channels only, in stored order: each joint's rotation,
  // translation and scale in joint order, then the user channels.
  std::vector<FrameSetChannel> channels;
  PerKind<std::map<uint32_t, AnimationKey>> heldKeys;  // while building only

  // The channel of that kind and index, or nullptr when it is not animated.
  const FrameSetChannel* find(TrackKind kind, uint32_t index) const;
};

// Constant (one key) and animated (more keys) channels.
struct ChannelCounts {
  PerKind<uint32_t> constant;
  PerKind<uint32_t> animated;
};

ChannelCounts countChannels(const Animation& animation);

// Cuts the frames into frame sets within the evaluation buffer limit
// (maxEvalBufferSize, 0 for none). Raises "libzentanimtool_animation(832)" for
// a limit above 65535, "(1037)" when an initial pose alone exceeds it,
// "(1284)" when a trailing frame changes the size and "(2874)" when the frame
// sets built take more than memoryLimit bytes: a clip of very many frames and
// animated channels fails instead of exhausting the machine's memory (the
// default matches the 2 GiB that the offsets of a binary animation reach).
// A key that lies between two frames (at least half a period from both) is
// never stored; it only serves as the key before the cursor when later frames
// are interpolated. A frame set starting at the last frame whose trailing frame
// lies beyond the animation gives the channels without a held key their last key.
constexpr uint64_t FRAME_SET_MEMORY_LIMIT = uint64_t{2} << 30;
std::vector<FrameSet> buildFrameSets(const Animation& animation, const CompressionInfo& info,
                                     const PackingSpecSet& specs, uint64_t memoryLimit = FRAME_SET_MEMORY_LIMIT);

// Bytes of the evaluation buffer for a frame set; held (0 or 1) counts one more
// value and bit per animated channel. The animation tells which channels are
// animated and so which per-channel specs and value lists count.
uint32_t computeEvalBufferSize(const FrameSet& frameSet, uint32_t held, const ChannelCounts& counts,
                               const CompressionInfo& info, const PackingSpecSet& specs,
                               bool hasLocomotionDelta, const Animation& animation);

}  // namespace Zent::Tools
