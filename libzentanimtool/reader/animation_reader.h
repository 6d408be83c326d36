#pragma once
// Reading a binary animation back: the stored image (LoadedAnimation) and its
// decoding into key lists.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/encoding/encoding.h"

namespace Zent::Tools {

using Raw4 = std::array<float, 4>;

// One stored value sequence of one kind (constant values, or a frame set's
// initial or intra values) as its compression type holds it: raw values for
// uncompressed rotations, translations and scales (translations and scales
// with w = 1), smallest-three words, the bits of uncompressed user values, or
// the bytes of a bit-packed stream. Only the member of the kind's type is used.
struct StoredValues {
  std::vector<Raw4> raw;
  std::vector<uint64_t> smallest3;
  std::vector<uint32_t> userRaw;
  std::vector<uint8_t> bits;
};

struct LoadedFrameSet {
  uint32_t startFrame = 0;
  uint32_t numIntraFrames = 0;
  PerKind<StoredValues> initialValues;
  std::vector<uint8_t> intraKeyBits;
  PerKind<StoredValues> intraValues;
};

struct LoadedAnimation {
  float duration = 0;
  float sampleFrequency = 0;
  uint32_t numJoints = 0, numUserChannels = 0, numFrames = 0, numFrameSets = 0, evalBufferSize = 0;
  bool hasLocomotionDelta = false;
  float locomotionDeltaRotation[4] = {0, 0, 0, 1};
  float locomotionDeltaTranslation[4] = {0, 0, 0, 0};
  std::vector<uint8_t> customData;
  bool hasPartialWeights = false;
  std::vector<uint8_t> jointWeights, userChannelWeights;
  // The channel index tables (joints; user channels for User) and their lengths.
  PerKind<uint32_t> numConstant, numAnimated;
  PerKind<std::vector<uint16_t>> constantChannels, animatedChannels;
  CompressionInfo compression;
  // Of bit-packed kinds: the constant spec, then one per animated channel.
  PerKind<std::vector<PackingSpec>> specs;
  PerKind<StoredValues> constantValues;
  std::vector<LoadedFrameSet> frameSets;
};

// Returns true for a big-endian file. Damaged files are rejected with an
// explanatory line and an exception; nothing outside [data, data + size) is read.
bool readAnimationBinary(const uint8_t* data, size_t size, const Skeleton& skeleton, LoadedAnimation& loaded);

// The first check of readAnimationBinary on its own: a block shorter than
// the magic, or whose first four bytes are not the magic in either byte
// order, is refused with the same line and identifier. Lets a caller refuse
// a large file of another kind after reading only its first bytes.
void checkAnimationMagic(const uint8_t* data, size_t size);
constexpr size_t ANIMATION_MAGIC_SIZE = 4;
// For readWholeFile: that check on the first four bytes.
LeadingBytesCheck animationLeadingBytes();

void decodeAnimation(const LoadedAnimation& loaded, const Skeleton& skeleton, Animation& animation);

}  // namespace Zent::Tools
