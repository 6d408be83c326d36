/*
 * Measures a compiled clip held in memory against the documents it came from. The skeleton bytes
 * are decoded twice: into the bind skeleton that the documents are read with, and into the
 * sampler's skeleton that the clip is loaded against. A failed load raises before the documents
 * are opened.
 */
#include "libzentanimtool/check/measure_compiled.h"

#include <optional>

#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Check {

Accuracy measureCompiledClip(const std::vector<uint8_t>& skeletonBytes, const std::vector<uint8_t>& animationBytes,
                             const CompiledFrom& from, double shell) {
  Tools::Skeleton bind;
  Tools::readSkeletonBinary(skeletonBytes.data(), skeletonBytes.size(), bind);
  const Sampling::SkeletonResult skeleton = Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  if (!skeleton.ok()) Tools::raiseError(skeleton.error.c_str());
  const Sampling::ClipResult clip = Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
  if (!clip.ok()) Tools::raiseError(clip.error.c_str());
  SourceDocument source(from.sourcePath, from.animation, bind,
                        "Failed to load source animation file: ", ERROR_SOURCE_FILE, from.excludedJoints);
  // Declared outside the branch so that the base outlives it: the inputs hold a plain pointer to
  // it during the measurement, null for a clip that is not additive.
  std::optional<SourceDocument> base;
  if (from.kind == ClipKind::Additive)
    base.emplace(from.basePath, from.baseAnimation, bind, "Failed to load base animation file: ", ERROR_BASE_FILE,
                 from.excludedJoints);
  const CheckInputs inputs{bind, skeleton.skeleton, clip.clip, source, base ? &*base : nullptr, from.kind, shell};
  return measureAccuracy(inputs, animationBytes.size());
}

}  // namespace Zent::Check
