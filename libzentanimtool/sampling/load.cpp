// Loading a binary skeleton and a binary animation into the sampler's types.
// The readers report failures by exception; they stop here and become error
// values.
#include <exception>

#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/sampling/clip_builder.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "zentanim/sampler.h"

namespace Zent::Sampling {
namespace {

// The library skeleton that the animation reader and decoder need: counts and
// name hashes.
Tools::Skeleton readerSkeleton(const Skeleton& skeleton) {
  Tools::Skeleton result;
  result.numJoints = static_cast<uint32_t>(skeleton.jointNameHashes.size());
  result.jointNameHashes = skeleton.jointNameHashes;
  result.parentIndices = skeleton.parents;
  result.numUserChannels = static_cast<uint32_t>(skeleton.userChannelNameHashes.size());
  for (size_t c = 0; c < skeleton.userChannelNameHashes.size(); ++c) {
    Tools::UserChannel channel;
    channel.channelNameHash = skeleton.userChannelNameHashes[c];
    if (c < skeleton.userChannelNodeNameHashes.size()) channel.nodeNameHash = skeleton.userChannelNodeNameHashes[c];
    result.userChannels.push_back(channel);
  }
  return result;
}

}  // namespace

SkeletonResult loadSkeleton(const uint8_t* data, size_t size) {
  SkeletonResult result;
  try {
    Tools::Skeleton skeleton;
    Tools::readSkeletonBinary(data, size, skeleton);
    result.skeleton = buildSkeleton(skeleton);
  } catch (const std::exception& error) {
    result.error = error.what();
    if (result.error.empty()) result.error = "unreadable skeleton";
  }
  return result;
}

ClipResult loadClip(const uint8_t* data, size_t size, const Skeleton& skeleton) {
  ClipResult result;
  try {
    const Tools::Skeleton bind = readerSkeleton(skeleton);
    Tools::LoadedAnimation loaded;
    Tools::readAnimationBinary(data, size, bind, loaded);
    Tools::Animation animation;
    Tools::decodeAnimation(loaded, bind, animation);
    result.clip = buildClip(animation);
  } catch (const std::exception& error) {
    result.error = error.what();
    if (result.error.empty()) result.error = "unreadable animation";
  }
  return result;
}

}  // namespace Zent::Sampling
