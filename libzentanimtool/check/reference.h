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
#include "libzentanimtool/scene/document.h"

namespace Zent::Check {

struct Reference {
  Tools::Animation source;                     // one track per bind-skeleton joint and user channel
  std::optional<Tools::Animation> base;        // with -base
  std::vector<std::string> jointNames;         // per bind-skeleton joint
  std::vector<std::string> userChannelNames;   // per bind-skeleton user channel
  Scene::UpAxis upAxis = Scene::UpAxis::Y;     // of the source document
};

// Loads the source (and base) document, with the clip each names (empty: the
// document's default clip), and extracts it against the bind skeleton. Every
// joint of the source must be in the skeleton.
// Joints of excludedJoints are left out of both documents, with the joints
// below them, as a compile with the same list leaves them out.
Reference loadReference(const std::string& sourcePath, const std::string& basePath, const Tools::Skeleton& bind,
                        const std::string& sourceAnimation = "", const std::string& baseAnimation = "",
                        const std::vector<std::string>& excludedJoints = {});

}  // namespace Zent::Check
