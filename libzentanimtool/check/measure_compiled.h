#pragma once
// The accuracy of a clip compiled in memory: its binary skeleton and
// animation as bytes, measured against its source document (and base) as
// the check measures files.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/reference.h"

namespace Zent::Check {

// Raises with the check's identifiers when the inputs cannot be read or do
// not belong together.
// How the clip was compiled from its documents: their clips and the joints
// it left out.
struct SourceChoice {
  std::string animation;
  std::string baseAnimation;
  std::vector<std::string> excludedJoints;
};

Accuracy measureCompiledClip(const std::vector<uint8_t>& skeleton, const std::vector<uint8_t>& animation,
                             const std::string& sourcePath, const std::string& basePath, const SourceChoice& choice,
                             double shell);

}  // namespace Zent::Check
