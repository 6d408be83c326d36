#pragma once
// What a compiled clip would take uncompressed, for the ratio reports give:
// joints x frames x 10 floats + user channels x frames floats, 4 bytes each
// (the accuracy check's measure).
#include <cstdint>
#include <vector>

namespace Zent::Pipeline {

struct ClipSize {
  uint32_t frames = 0;
  uint32_t joints = 0;
  uint32_t userChannels = 0;
  uint64_t rawBytes = 0;
};

// Reads the binary animation against its binary skeleton; raises as the
// readers do when either is damaged.
ClipSize clipSize(const std::vector<uint8_t>& animation, const std::vector<uint8_t>& skeleton);

}  // namespace Zent::Pipeline
