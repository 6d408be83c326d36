#pragma once
// COLLADA animation -> Animation bound to a bind skeleton.
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "zentanimcompiler/collada/document.h"

namespace Zent::Compiler {

// Samples every joint and user channel of the document found in the bind
// skeleton at the union of all curve key times. Besides the document's own
// failures it rejects a locomotion joint index outside the bind skeleton
// ("animation(380)", with the locomotion flag only) and clips whose key times
// make more than 65535 frames ("animation(283)", before any track is
// sampled; see sample_times.h). The morph controller and target names are
// hashed through hashes.
Tools::Animation extractAnimation(Collada::Document& document, const Tools::Skeleton& bindSkeleton,
                                  const Tools::Skeleton& sceneSkeleton, bool locomotion, bool verbose,
                                  Tools::HashList& hashes);

}  // namespace Zent::Compiler
