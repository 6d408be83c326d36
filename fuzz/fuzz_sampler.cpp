// The sampler on arbitrary bytes, as an engine loads and plays them: the
// first four bytes give the length of the skeleton file (little-endian),
// which follows them; the rest is the animation file. A skeleton that loads
// and a clip that loads against it are sampled at the start, at times taken
// from the input's last bytes (any float: NaN, infinities, subnormals), as an
// additive clip on that pose, and through the hierarchy.
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "zentanim/sampler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  if (size < 4) return 0;
  size_t skeletonSize = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8 |
                        static_cast<size_t>(data[2]) << 16 | static_cast<size_t>(data[3]) << 24;
  if (skeletonSize > size - 4) skeletonSize = size - 4;
  const uint8_t* skeletonBytes = data + 4;
  const uint8_t* animationBytes = skeletonBytes + skeletonSize;
  const size_t animationSize = size - 4 - skeletonSize;

  const Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(skeletonBytes, skeletonSize);
  if (!skeleton.ok()) return 0;
  Zent::Sampling::Pose pose;
  std::vector<Zent::Sampling::Matrix4> model;
  const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(animationBytes, animationSize, skeleton.skeleton);
  if (!clip.ok()) return 0;

  std::vector<float> times = {0.0f, clip.clip.duration, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (size_t k = 1; k <= 4 && 4 * k <= size; ++k) {
    float time;
    std::memcpy(&time, data + size - 4 * k, 4);
    times.push_back(time);
  }
  for (float time : times) {
    Zent::Sampling::samplePose(clip.clip, skeleton.skeleton, time, pose);
    Zent::Sampling::modelSpace(skeleton.skeleton, pose, model);
    Zent::Sampling::applyAdditive(clip.clip, time, pose, pose);
    Zent::Sampling::modelSpace(skeleton.skeleton, pose, model);
  }
  for (uint32_t frame = 0; frame < clip.clip.numFrames && frame < 64; ++frame)
    Zent::Sampling::samplePose(clip.clip, skeleton.skeleton, Zent::Sampling::frameTime(clip.clip, frame), pose);
  return 0;
}
