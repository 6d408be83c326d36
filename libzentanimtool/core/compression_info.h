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
  uint32_t compressionTypeRotation = COMPRESSION_TYPE_SMALLEST_3;
  uint32_t compressionTypeTranslation = COMPRESSION_TYPE_NONE;
  uint32_t compressionTypeScale = COMPRESSION_TYPE_NONE;
  uint32_t compressionTypeUser = COMPRESSION_TYPE_NONE;
  float defaultToleranceRotation = 0.001f;
  float defaultToleranceTranslation = 0.001f;
  float defaultToleranceScale = 0.001f;
  float defaultToleranceUser = 0.001f;
  std::vector<float> jointTolerancesRotation;
  std::vector<float> jointTolerancesTranslation;
  std::vector<float> jointTolerancesScale;
  std::vector<float> userChannelTolerances;

  // The settings above by kind.
  PerKind<uint32_t> compressionTypes() const {
    return {{compressionTypeRotation, compressionTypeTranslation, compressionTypeScale, compressionTypeUser}};
  }
  void setCompressionTypes(const PerKind<uint32_t>& types) {
    compressionTypeRotation = types[TrackKind::Rotation];
    compressionTypeTranslation = types[TrackKind::Translation];
    compressionTypeScale = types[TrackKind::Scale];
    compressionTypeUser = types[TrackKind::User];
  }
  PerKind<float> defaultTolerances() const {
    return {{defaultToleranceRotation, defaultToleranceTranslation, defaultToleranceScale, defaultToleranceUser}};
  }
  // Per joint, for User per user channel; an empty list leaves the default to every channel.
  PerKind<const std::vector<float>*> channelTolerances() const {
    return {{&jointTolerancesRotation, &jointTolerancesTranslation, &jointTolerancesScale, &userChannelTolerances}};
  }
};

}  // namespace Zent::Tools
