// Loading a binary skeleton and a binary animation into the sampler's types.
// The readers report failures by exception; they stop here and become error
// values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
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

// What a clip must be for the sampler to play it, checked on the stored
// image before anything is decoded or sized from it.
void refuseUnplayable(const Tools::LoadedAnimation& loaded) {
  // Frame and key times are frames times the period (1 / frequency): both
  // must be positive normal numbers, or every time is 0, infinite or NaN.
  const float frequency = loaded.sampleFrequency;
  if (!(frequency > 0.0f && std::isnormal(frequency) && std::isnormal(1.0f / frequency))) {
    Tools::errorMessage("Invalid zent animation binary: the sample frequency %g cannot be played\n",
                        static_cast<double>(frequency));
    Tools::raiseError("sampling(10)");
  }
  // The clip's frame table has a row per frame: the header's frame count must
  // be the frames the frame sets cover (the last set may repeat one more, a
  // held key's trailing frame).
  if (loaded.frameSets.empty()) return;
  uint64_t covered = 0;
  for (const Tools::LoadedFrameSet& frameSet : loaded.frameSets)
    covered = std::max(covered, uint64_t{frameSet.startFrame} + frameSet.numIntraFrames + 1);
  if (loaded.numFrames > covered || uint64_t{loaded.numFrames} + 1 < covered) {
    Tools::errorMessage("Invalid zent animation binary: %u frames, but its frame sets cover %llu\n", loaded.numFrames,
                        static_cast<unsigned long long>(covered));
    Tools::raiseError("sampling(11)");
  }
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
    refuseUnplayable(loaded);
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
