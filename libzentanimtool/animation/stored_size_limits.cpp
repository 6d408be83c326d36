#include "libzentanimtool/animation/stored_size_limits.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Tools {
namespace {

constexpr uint32_t HEADER_FIELDS_SIZE = 96;
constexpr uint32_t LOCOMOTION_DELTA_SIZE = 32;
constexpr uint32_t FRAME_SET_TABLE_ENTRY_SIZE = 8 + 4;  // transfer entry and start/length entry
constexpr uint32_t FRAMES_PER_FRAME_SET = 129;          // the initial frame and 128 intra frames

// Weights at or below this value store as a byte below 255.
const float WEIGHT_BLOCK_THRESHOLD = std::bit_cast<float>(0x3F7F7F7Fu);

// Bytes of one constant value as the writer stores it; 0 for a bit-packed
// kind, whose width is not known before its constant spec is chosen.
uint32_t constantValueBytes(const CompressionInfo& info, TrackKind kind) {
  const uint32_t type = info.compressionTypes[kind];
  if (type == COMPRESSION_TYPE_BITPACKED) return 0;
  switch (kind) {
    case TrackKind::Rotation: return type == COMPRESSION_TYPE_NONE ? 16 : 6;  // smallest-three: 48 bits
    case TrackKind::User: return 4;
    default: return 12;
  }
}

float trackWeight(const Animation& animation, TrackKind kind, size_t channel) {
  return kind == TrackKind::User ? animation.userChannelAnimations[channel].weight
                                 : animation.jointAnimations[channel].weight;
}

}  // namespace

uint32_t minimumFrameSetCount(uint32_t numFrames) {
  if (numFrames <= 1) return 1;
  return 1 + (numFrames - 1 + FRAMES_PER_FRAME_SET - 1) / FRAMES_PER_FRAME_SET;
}

bool writesWeightBlocks(const Animation& animation) {
  for (const JointAnimation& joint : animation.jointAnimations)
    if (joint.weight <= WEIGHT_BLOCK_THRESHOLD) return true;
  for (const UserChannelAnimation& channel : animation.userChannelAnimations)
    if (channel.weight <= WEIGHT_BLOCK_THRESHOLD) return true;
  return false;
}

WeightBlockSizes weightBlockSizes(const Animation& animation) {
  if (!writesWeightBlocks(animation)) return {};
  // Both blocks follow a 16-byte boundary: the joint bytes are padded to 4,
  // the user-channel bytes to the next 16-byte boundary.
  const uint64_t joints = animation.jointAnimations.size();
  const uint64_t users = animation.userChannelAnimations.size();
  const uint64_t jointBlock = (joints + 3) / 4 * 4;
  const uint64_t userBlock = (jointBlock + users + 15) / 16 * 16 - jointBlock;
  auto clamp = [](uint64_t size) { return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)); };
  return {clamp(jointBlock), clamp(userBlock)};
}

uint64_t headerBlockLowerBound(const Animation& animation, const CompressionInfo& info, bool lightTracksPending) {
  uint64_t size = HEADER_FIELDS_SIZE;
  for (TrackKind kind : TRACK_KINDS) {
    uint64_t stored = 0;
    uint64_t constant = 0;
    for (size_t channel = 0; channel < channelCount(animation, kind); ++channel) {
      const size_t keys = keysOf(animation, kind, channel).size();
      if (keys == 0 || (lightTracksPending && isLightTrack(trackWeight(animation, kind, channel)))) continue;
      ++stored;
      // Key reduction may still turn an animated track into a constant one,
      // never the other way.
      if (keys == 1) ++constant;
    }
    size += 2 * stored + constant * constantValueBytes(info, kind);
    if (info.compressionTypes[kind] == COMPRESSION_TYPE_BITPACKED) size += 4;  // the constant spec word
  }
  if (animation.hasLocomotionDelta) size += LOCOMOTION_DELTA_SIZE;
  size += uint64_t{FRAME_SET_TABLE_ENTRY_SIZE} * minimumFrameSetCount(animation.numFrames);
  return size;
}

void checkWeightBlockSizes(const Animation& animation) {
  const WeightBlockSizes sizes = weightBlockSizes(animation);
  if (sizes.joints <= MAX_16_BIT_SIZE && sizes.userChannels <= MAX_16_BIT_SIZE) return;
  const bool joints = sizes.joints > MAX_16_BIT_SIZE;
  errorMessage("Error: the weights of %u %s take %u bytes, a binary animation's weight block holds at most %u\n",
               static_cast<unsigned>(joints ? animation.jointAnimations.size() : animation.userChannelAnimations.size()),
               joints ? "joints" : "user channels", joints ? sizes.joints : sizes.userChannels, MAX_16_BIT_SIZE);
  raiseError("libzentanimtool_animation(2876)");
}

void checkHeaderBlockSize(const Animation& animation, const CompressionInfo& info, bool lightTracksPending) {
  const uint64_t size = headerBlockLowerBound(animation, info, lightTracksPending);
  if (size <= MAX_16_BIT_SIZE) return;
  errorMessage("Error: the header block of this animation takes at least %llu bytes (channel tables, constant values "
               "and frame-set tables), a binary animation's header block holds at most %u\n",
               static_cast<unsigned long long>(size), MAX_16_BIT_SIZE);
  raiseError("libzentanimtool_animation(2875)");
}

}  // namespace Zent::Tools
