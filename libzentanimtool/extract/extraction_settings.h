#pragma once
// What the extraction of one document is asked for. The -skel mode and the
// animation modes fill it from the compile's settings.
#include <cstdint>
#include <string>
#include <vector>

namespace Zent::Extract {

// Bounds on what sampling one clip may take (see animation_extraction.h).
// keyBytes bounds every key the mode holds at once: an additive mode holds
// the base's keys (heldKeyBytes) beside the animation's, and those twice (the
// animation and its difference from the base: copies 2).
struct SamplingLimits {
  uint64_t keyBytes = uint64_t{1} << 30;
  uint64_t matrixProducts = uint64_t{1} << 28;
  uint64_t heldKeyBytes = 0;
  uint64_t copies = 1;
};

struct ExtractionSettings {
  // Empty for none. A skeleton stores its index; an animation extracted with
  // a name carries the locomotion delta of the bind skeleton's locomotion
  // joint.
  std::string locomotionJoint;
  // Seconds: when the base pose is sampled. The animation modes extract each
  // document's own skeleton at 0.
  float basePoseTime = 0.0f;
  bool verbose = false;  // the listings on standard output
  SamplingLimits limits;
  // Joints left out of the skeleton and of the clip, each with every node
  // below it (see collectJoints); a name that matches no node is a warning.
  std::vector<std::string> excludedJoints;
};

}  // namespace Zent::Extract
