#pragma once
// The accuracy of a clip compiled in memory: its binary skeleton and
// animation as bytes, measured against its source document (and base) as
// the check measures files.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/check_settings.h"

namespace Zent::Check {

// How the clip was compiled from its documents: what kind of clip it is,
// the base document of an additive one, their clips and the joints it left
// out.
struct CompiledFrom {
  ClipKind kind = ClipKind::Absolute;
  std::string sourcePath;
  std::string basePath;  // ClipKind::Additive
  std::string animation;
  std::string baseAnimation;
  std::vector<std::string> excludedJoints;
};

// Raises with the check's identifiers when the inputs cannot be read or do
// not belong together.
Accuracy measureCompiledClip(const std::vector<uint8_t>& skeleton, const std::vector<uint8_t>& animation,
                             const CompiledFrom& from, double shell);

}  // namespace Zent::Check
