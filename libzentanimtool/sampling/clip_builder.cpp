#include "libzentanimtool/sampling/clip_builder.h"

#include <cmath>

namespace Zent::Sampling {
namespace {

Float4 toFloat4(const float value[4]) { return {value[0], value[1], value[2], value[3]}; }

JointPose toJointPose(const Tools::JointTransform& transform) {
  return {toFloat4(transform.rotation), toFloat4(transform.translation), toFloat4(transform.scale)};
}

// The u-independent part of the key interpolation of rotations, computed with
// the same single-precision operations in the same order, so that sampling
// gives the very bits of the interpolation done in one go.
void prepareRotationSegment(Track::Key& a, const Track::Key& b) {
  float d = ((a.value[0] * b.value[0] + a.value[1] * b.value[1]) + a.value[2] * b.value[2]) + a.value[3] * b.value[3];
  if (d < 0.0f) {
    d = -d;
    a.flags |= Track::NEGATE_FROM;
  }
  if (d < 0.999f) {
    a.theta = std::acos(d);
    a.inverseSin = 1.0f / std::sin(a.theta);
  } else {
    a.flags |= Track::LINEAR_WEIGHTS;
  }
}

// Gives every track of two keys or more a column and fills the lookup table.
void buildKeyAtFrame(Clip& clip) {
  std::vector<Track*> animated;
  for (std::vector<Track>* kind : {&clip.rotations, &clip.translations, &clip.scales, &clip.userChannels})
    for (Track& track : *kind)
      if (track.keys.size() > 1) {
        track.column = static_cast<uint32_t>(animated.size());
        animated.push_back(&track);
      }
  clip.columns = static_cast<uint32_t>(animated.size());
  clip.keyAtFrame.assign(size_t{clip.numFrames} * clip.columns, 0);
  for (const Track* track : animated) {
    size_t key = 0;
    for (uint32_t f = 0; f < clip.numFrames; ++f) {
      const float time = static_cast<float>(f) * clip.samplePeriod;
      while (key + 1 < track->keys.size() && track->keys[key + 1].time <= time) ++key;
      clip.keyAtFrame[size_t{f} * clip.columns + track->column] = static_cast<uint32_t>(key);
    }
  }
}

}  // namespace

Track buildTrack(const std::vector<Tools::AnimationKey>& keys, TrackType type) {
  Track track;
  track.keys.reserve(keys.size());
  for (const Tools::AnimationKey& key : keys) {
    Track::Key k;
    k.value = toFloat4(key.value);
    k.time = key.time;
    k.flags = (key.flags & Tools::KEY_FLAG_HOLD) != 0 ? Track::HOLD : 0;
    track.keys.push_back(k);
  }
  if (type == TrackType::Rotation) {
    for (size_t k = 0; k + 1 < track.keys.size(); ++k) prepareRotationSegment(track.keys[k], track.keys[k + 1]);
  }
  return track;
}

Skeleton buildSkeleton(const Tools::Skeleton& skeleton) {
  Skeleton result;
  const size_t joints = skeleton.numJoints;
  result.parents.assign(joints, -1);
  result.scaleCompensate.assign(joints, 0);
  result.bindPose.assign(joints, JointPose{});
  result.jointNameHashes.assign(joints, 0);
  for (size_t j = 0; j < joints; ++j) {
    if (j < skeleton.parentIndices.size()) result.parents[j] = skeleton.parentIndices[j];
    if (j < skeleton.scaleCompensate.size()) result.scaleCompensate[j] = skeleton.scaleCompensate[j] ? 1 : 0;
    if (j < skeleton.basePose.size()) result.bindPose[j] = toJointPose(skeleton.basePose[j]);
    if (j < skeleton.jointNameHashes.size()) result.jointNameHashes[j] = skeleton.jointNameHashes[j];
  }
  for (const Tools::UserChannel& channel : skeleton.userChannels) {
    result.userChannelNameHashes.push_back(channel.channelNameHash);
    result.userChannelNodeNameHashes.push_back(channel.nodeNameHash);
  }
  computeEvaluationOrder(result);
  return result;
}

Clip buildClip(const Tools::Animation& animation) {
  Clip clip;
  clip.duration = animation.endTime;
  clip.samplePeriod = animation.samplePeriod;
  clip.numFrames = animation.numFrames;
  clip.hasLocomotionDelta = animation.hasLocomotionDelta;
  clip.locomotionDeltaRotation = toFloat4(animation.locomotionDeltaRotation);
  clip.locomotionDeltaTranslation = toFloat4(animation.locomotionDeltaTranslation);
  for (const Tools::JointAnimation& joint : animation.jointAnimations) {
    clip.jointWeights.push_back(joint.weight);
    clip.rotations.push_back(buildTrack(joint.rotationKeys, TrackType::Rotation));
    clip.translations.push_back(buildTrack(joint.translationKeys, TrackType::Linear));
    clip.scales.push_back(buildTrack(joint.scaleKeys, TrackType::Linear));
  }
  for (const Tools::UserChannelAnimation& channel : animation.userChannelAnimations) {
    clip.userChannelWeights.push_back(channel.weight);
    clip.userChannels.push_back(buildTrack(channel.keys, TrackType::Linear));
  }
  buildKeyAtFrame(clip);
  return clip;
}

}  // namespace Zent::Sampling
