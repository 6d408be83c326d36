#include "libzentanimtool/sampling/clip_builder.h"

#include <cmath>

#include "libzentanimtool/core/float_math.h"

namespace Zent::Sampling {
namespace {

Float4 toFloat4(const float value[4]) { return {value[0], value[1], value[2], value[3]}; }

JointPose toJointPose(const Tools::JointTransform& transform) {
  return {toFloat4(transform.rotation), toFloat4(transform.translation), toFloat4(transform.scale)};
}

// The u-independent part of the key interpolation of rotations, computed with
// the same single-precision operations in the same order, so that sampling
// gives the very bits of the interpolation done in one go.
void prepareRotationSegment(TrackKey& a, const TrackKey& b) {
  float d = ((a.value[0] * b.value[0] + a.value[1] * b.value[1]) + a.value[2] * b.value[2]) + a.value[3] * b.value[3];
  if (d < 0.0f) {
    d = -d;
    a.flags |= TrackKey::NEGATE_FROM;
  }
  if (d < 0.999f) {
    a.theta = Tools::acosFloat(d);
    a.inverseSin = 1.0f / Tools::sinFloat(a.theta);
  } else {
    a.flags |= TrackKey::LINEAR_WEIGHTS;
  }
}

struct Source {
  Track* track;
  const std::vector<Tools::AnimationKey>* keys;
  TrackType type;
};

void appendKeys(Clip& clip, const Source& source) {
  source.track->firstKey = static_cast<uint32_t>(clip.keys.size());
  source.track->keyCount = static_cast<uint32_t>(source.keys->size());
  for (const Tools::AnimationKey& key : *source.keys) {
    TrackKey k;
    k.value = toFloat4(key.value);
    k.time = key.time;
    k.flags = (key.flags & Tools::KEY_FLAG_HOLD) != 0 ? TrackKey::HOLD : 0;
    clip.keys.push_back(k);
  }
  if (source.type == TrackType::Rotation) {
    TrackKey* keys = clip.keys.data() + source.track->firstKey;
    for (size_t k = 0; k + 1 < source.keys->size(); ++k) prepareRotationSegment(keys[k], keys[k + 1]);
  }
}

// Gives every track of two keys or more a column and fills the lookup table.
void buildKeyAtFrame(Clip& clip, const std::vector<Track*>& animated) {
  clip.columns = static_cast<uint32_t>(animated.size());
  clip.keyAtFrame.assign(size_t{clip.numFrames} * clip.columns, 0);
  for (uint32_t column = 0; column < clip.columns; ++column) {
    Track& track = *animated[column];
    track.column = column;
    const TrackKey* keys = clip.keys.data() + track.firstKey;
    size_t key = 0;
    for (uint32_t f = 0; f < clip.numFrames; ++f) {
      const float time = static_cast<float>(f) * clip.samplePeriod;
      while (key + 1 < track.keyCount && keys[key + 1].time <= time) ++key;
      clip.keyAtFrame[size_t{f} * clip.columns + column] = static_cast<uint32_t>(key);
    }
  }
}

}  // namespace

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
  const size_t joints = animation.jointAnimations.size();
  const size_t channels = animation.userChannelAnimations.size();
  clip.rotations.resize(joints);
  clip.translations.resize(joints);
  clip.scales.resize(joints);
  clip.userChannels.resize(channels);
  std::vector<Source> sources;
  for (size_t j = 0; j < joints; ++j) {
    const Tools::JointAnimation& joint = animation.jointAnimations[j];
    clip.jointWeights.push_back(joint.weight);
    sources.push_back({&clip.rotations[j], &joint.rotationKeys, TrackType::Rotation});
    sources.push_back({&clip.translations[j], &joint.translationKeys, TrackType::Linear});
    sources.push_back({&clip.scales[j], &joint.scaleKeys, TrackType::Linear});
  }
  for (size_t c = 0; c < channels; ++c) {
    const Tools::UserChannelAnimation& channel = animation.userChannelAnimations[c];
    clip.userChannelWeights.push_back(channel.weight);
    sources.push_back({&clip.userChannels[c], &channel.keys, TrackType::Linear});
  }
  size_t total = 0;
  for (const Source& source : sources) total += source.keys->size();
  clip.keys.reserve(total);
  // Constant channels first: a pose reads all of them, so they share cache
  // lines.
  for (const Source& source : sources)
    if (source.keys->size() == 1) appendKeys(clip, source);
  std::vector<Track*> animated;
  for (const Source& source : sources)
    if (source.keys->size() > 1) {
      appendKeys(clip, source);
      animated.push_back(source.track);
    }
  buildKeyAtFrame(clip, animated);
  return clip;
}

}  // namespace Zent::Sampling
