#pragma once
// Hand-built animations and the bind skeletons they belong to, for the tests
// of the animation compiler, its parts and the readers of what it writes.
#include <cstddef>
#include <cstdint>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/skeleton.h"

namespace ZentTest {

// The sample period of the built clips: 30 frames a second.
constexpr float CLIP_PERIOD = 1.0f / 30.0f;

// One key; the defaults make the translation or scale (x, 0, 0, 1).
inline Zent::Tools::AnimationKey key(float time, float x, float y = 0.0f, float z = 0.0f, float w = 1.0f,
                                     uint32_t flags = 0) {
  Zent::Tools::AnimationKey k;
  k.time = time;
  k.value[0] = x;
  k.value[1] = y;
  k.value[2] = z;
  k.value[3] = w;
  k.flags = flags;
  return k;
}

// numFrames frames at period with numJoints joint and numUserChannels
// user-channel tracks, each of the given weight and without keys.
inline Zent::Tools::Animation clipAnimation(size_t numJoints, size_t numUserChannels, uint32_t numFrames,
                                            float period = CLIP_PERIOD, float weight = 1.0f) {
  Zent::Tools::Animation animation;
  animation.samplePeriod = period;
  animation.numFrames = numFrames;
  animation.endTime = numFrames == 0 ? 0.0f : static_cast<float>(numFrames - 1) * period;
  animation.jointAnimations.resize(numJoints);
  for (Zent::Tools::JointAnimation& joint : animation.jointAnimations) joint.weight = weight;
  animation.userChannelAnimations.resize(numUserChannels);
  for (Zent::Tools::UserChannelAnimation& channel : animation.userChannelAnimations) channel.weight = weight;
  return animation;
}

// A bind skeleton of root joints with the identity base pose (name hashes
// and user channels all zero) and a clipAnimation bound to it.
struct BoundClip {
  Zent::Tools::Skeleton skeleton;
  Zent::Tools::Animation animation;

  explicit BoundClip(size_t numJoints, size_t numUserChannels = 0, uint32_t numFrames = 0, float weight = 1.0f)
      : animation(clipAnimation(numJoints, numUserChannels, numFrames, CLIP_PERIOD, weight)) {
    skeleton.numJoints = static_cast<uint32_t>(numJoints);
    skeleton.numUserChannels = static_cast<uint32_t>(numUserChannels);
    skeleton.basePose.resize(numJoints);
    skeleton.parentIndices.assign(numJoints, -1);
    skeleton.scaleCompensate.assign(numJoints, false);
    skeleton.jointNameHashes.resize(numJoints);
    skeleton.userChannels.resize(numUserChannels);
  }
};

// The default settings without an evaluation buffer limit (every platform
// but bex).
inline Zent::Tools::CompressionInfo unlimitedBuffer() {
  Zent::Tools::CompressionInfo info;
  info.maxEvalBufferSize = 0;
  return info;
}

}  // namespace ZentTest
