#pragma once
// Small compiled clips for the sampler tests: a skeleton and an animation
// built by hand, compiled to bytes with the animation compiler.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/animation_scene.h"
#include "support/test_support.h"

namespace SamplerTest {

using Zent::Tools::Animation;
using Zent::Tools::AnimationKey;
using Zent::Tools::Skeleton;

using ZentTest::key;

// Rotation by `degrees` about Z as a quaternion.
inline AnimationKey turnZ(float time, double degrees) {
  const double half = degrees * 3.14159265358979323846 / 360.0;
  return key(time, 0.0f, 0.0f, static_cast<float>(std::sin(half)), static_cast<float>(std::cos(half)));
}

// Joints with the given parents; joint j's bind pose stands j + 1 along X.
inline Skeleton makeSkeleton(const std::vector<int32_t>& parents, uint32_t userChannels = 0) {
  Skeleton skeleton;
  skeleton.numJoints = static_cast<uint32_t>(parents.size());
  skeleton.parentIndices = parents;
  skeleton.scaleCompensate.assign(parents.size(), false);
  for (size_t j = 0; j < parents.size(); ++j) {
    Zent::Tools::JointTransform pose;
    pose.translation[0] = 1.0f + static_cast<float>(j);
    skeleton.basePose.push_back(pose);
    skeleton.jointNameHashes.push_back(0x51000000u + static_cast<uint32_t>(j));
  }
  for (uint32_t c = 0; c < userChannels; ++c)
    skeleton.userChannels.push_back({0x52000000u + c, 0x53000000u + c, 0, 0});
  skeleton.numUserChannels = userChannels;
  return skeleton;
}

// An animation of `frames` frames at `period` with empty tracks for every
// joint and channel of the skeleton.
inline Animation emptyAnimation(const Skeleton& skeleton, uint32_t frames, float period) {
  Animation animation = ZentTest::clipAnimation(skeleton.numJoints, skeleton.numUserChannels, frames, period);
  for (size_t j = 0; j < skeleton.numJoints; ++j)
    animation.jointAnimations[j].jointNameHash = skeleton.jointNameHashes[j];
  for (size_t c = 0; c < skeleton.numUserChannels; ++c)
    animation.userChannelAnimations[c].channelNameHash = skeleton.userChannels[c].channelNameHash;
  return animation;
}

inline std::vector<uint8_t> skeletonBytes(const Skeleton& skeleton) {
  Zent::Tools::FileWriter writer(false);
  Zent::Tools::writeSkeletonBinary(writer, skeleton, 4);
  return writer.bytes();
}

struct CompileOptions {
  uint32_t rotationType = Zent::Tools::COMPRESSION_TYPE_NONE;
  uint32_t otherType = Zent::Tools::COMPRESSION_TYPE_NONE;
  float tolerance = 0.001f;  // bit-packing tolerance
  bool optimize = false;
  float optimizerTolerance = 0.0f;
};

inline std::vector<uint8_t> animationBytes(const Animation& animation, const Skeleton& skeleton,
                                           const CompileOptions& options = {}) {
  ZentTest::TempDir folder;
  const std::string path = folder.file("clip.anim");
  Zent::Tools::AnimationCompileSettings settings;
  settings.compression.maxEvalBufferSize = 0;
  settings.compression.compressionTypes = {
      {options.rotationType, options.otherType, options.otherType, options.otherType}};
  settings.compression.defaultTolerances = Zent::Tools::PerKind<float>::all(options.tolerance);
  settings.optimize = options.optimize;
  settings.optimizerTolerance = options.optimizerTolerance;
  Zent::Tools::OutputFile output;
  output.openOrRaise(path);
  Zent::Tools::compileAnimation(path, output, animation, skeleton, settings);
  return ZentTest::readBytes(path);
}

}  // namespace SamplerTest
