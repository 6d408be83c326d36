#pragma once
// Compression settings of one animation compilation.
#include <cstdint>
#include <vector>

#include "libzentanimtool/core/track_kind.h"

namespace Zent::Tools {

constexpr uint32_t COMPRESSION_TYPE_NONE = 0;
constexpr uint32_t COMPRESSION_TYPE_SMALLEST_3 = 1;
constexpr uint32_t COMPRESSION_TYPE_BITPACKED = 2;

class CompressionInfo {
 public:
  CompressionInfo() = default;
  virtual ~CompressionInfo() = default;
  CompressionInfo(const CompressionInfo&) = default;
  CompressionInfo& operator=(const CompressionInfo&) = default;

  uint32_t maxEvalBufferSize = 8192;  // 0: no limit
  // Encoding of each kind's tracks: rotations as smallest-three quaternions,
  // the rest as plain floats.
  PerKind<uint32_t> compressionTypes{
      {COMPRESSION_TYPE_SMALLEST_3, COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE}};
  // Tolerance of every channel of a kind that its list does not override.
  PerKind<float> defaultTolerances = PerKind<float>::all(0.001f);
  // Per joint, for User per user channel; an empty list leaves the default to
  // every channel of its kind.
  PerKind<std::vector<float>> channelTolerances;
};

}  // namespace Zent::Tools
