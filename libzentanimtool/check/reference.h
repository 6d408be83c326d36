#pragma once
// What a compiled animation is measured against: the source document sampled
// exactly as the compiler's -anim mode samples it (same joints, same sample
// times), the names of the joints and user channels, and for an additive clip
// the base animation it was made relative to.
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Check {

struct Reference {
  Tools::Animation source;                     // one track per bind-skeleton joint and user channel
  std::optional<Tools::Animation> base;        // with -base
  std::vector<std::string> jointNames;         // per bind-skeleton joint
  std::vector<std::string> userChannelNames;   // per bind-skeleton user channel
};

// How the clip was compiled from its documents: which of their animations,
// and which joints were left out (as for CompileSettings).
struct SourceChoice {
  std::string animation;
  std::string baseAnimation;
  std::vector<std::string> excludedJoints;
};

// Loads the source (and base) document and extracts it against the bind
// skeleton. Every joint of the source that is not excluded must be in the
// skeleton.
Reference loadReference(const std::string& sourcePath, const std::string& basePath, const Tools::Skeleton& bind,
                        const SourceChoice& choice = {});

}  // namespace Zent::Check
