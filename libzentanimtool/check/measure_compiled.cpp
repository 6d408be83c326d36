#include "libzentanimtool/check/measure_compiled.h"

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Check {

Accuracy measureCompiledClip(const std::vector<uint8_t>& skeletonBytes, const std::vector<uint8_t>& animationBytes,
                             const std::string& sourcePath, const std::string& basePath, const SourceChoice& choice,
                             double shell) {
  Tools::Skeleton bind;
  Tools::readSkeletonBinary(skeletonBytes.data(), skeletonBytes.size(), bind);
  const Sampling::SkeletonResult skeleton = Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  if (!skeleton.ok()) Tools::raiseError(skeleton.error.c_str());
  const Sampling::ClipResult clip = Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
  if (!clip.ok()) Tools::raiseError(clip.error.c_str());
  const Reference reference =
      loadReference(sourcePath, basePath, bind, choice.animation, choice.baseAnimation, choice.excludedJoints);
  return measureAccuracy(reference, bind, skeleton.skeleton, clip.clip, shell, animationBytes.size());
}

}  // namespace Zent::Check
