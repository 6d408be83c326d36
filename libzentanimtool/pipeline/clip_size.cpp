/*
 * Decodes a compiled clip in memory to count its frames, joints and user channels, skeleton first
 * because the animation reader needs it.
 */
#include "libzentanimtool/pipeline/clip_size.h"

#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"

namespace Zent::Pipeline {

ClipSize clipSize(const std::vector<uint8_t>& animation, const std::vector<uint8_t>& skeleton) {
  Tools::Skeleton bind;
  Tools::readSkeletonBinary(skeleton.data(), skeleton.size(), bind);
  Tools::LoadedAnimation loaded;
  Tools::readAnimationBinary(animation.data(), animation.size(), bind, loaded);
  ClipSize size;
  size.frames = loaded.numFrames;
  size.joints = loaded.numJoints;
  size.userChannels = loaded.numUserChannels;
  // Widening first keeps the products in 64 bits; 2 joints, 3 channels and 10 frames give 23 * 10
  // * 4 = 920.
  size.rawBytes = (uint64_t{size.joints} * 10 + size.userChannels) * size.frames * 4;
  return size;
}

}  // namespace Zent::Pipeline
