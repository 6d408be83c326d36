// Sampling a clip at a time: key lookup and the key interpolations, kept in
// line with interpolateRotation and interpolateLinear of the animation
// compiler, value for value.
#include <cmath>

#include "zentanim/sampler.h"

namespace Zent::Sampling {
namespace {

// Every track of a clip shares one frame grid, so the frame that starts each
// track's key lookup is found once per pose.
struct SampleTime {
  float time;
  const uint32_t* keyAtFrame;  // the frame's row of the lookup table, or null
  uint32_t columns;            // entries in the row
};

SampleTime sampleTime(const Clip& clip, float time) {
  SampleTime at{time, nullptr, clip.columns};
  if (clip.numFrames == 0 || clip.keyAtFrame.size() < size_t{clip.numFrames} * clip.columns) return at;
  uint32_t frame = 0;
  if (time > 0.0f && clip.samplePeriod > 0.0f) {
    const float position = time / clip.samplePeriod;
    const float lastFrame = static_cast<float>(clip.numFrames - 1);
    frame = position >= lastFrame ? clip.numFrames - 1 : static_cast<uint32_t>(position);
  }
  at.keyAtFrame = clip.keyAtFrame.data() + size_t{frame} * clip.columns;
  return at;
}

// The last key at or before the time (0 when the time is before the first
// key); the track has two keys or more.
size_t keyBefore(const Track& track, const SampleTime& at) {
  const Track::Key* keys = track.keys.data();
  const size_t count = track.keys.size();
  size_t key = at.keyAtFrame && track.column < at.columns ? at.keyAtFrame[track.column] : 0;
  if (key >= count) key = 0;
  while (key + 1 < count && keys[key + 1].time <= at.time) ++key;
  while (key > 0 && keys[key].time > at.time) --key;
  return key;
}

// Looks up the keys around the time. Returns the segment's first key and sets
// u, or returns null with `out` set when the value is a stored key as it is
// (one key, a key's own time, outside the keys, or a hold).
const Track::Key* findSegment(const Track& track, const SampleTime& at, float& u, Float4& out) {
  const size_t count = track.keys.size();
  if (count == 1) {
    out = track.keys[0].value;
    return nullptr;
  }
  const size_t index = keyBefore(track, at);
  const Track::Key& a = track.keys[index];
  if (a.time >= at.time || index + 1 == count) {
    out = a.value;
    return nullptr;
  }
  const Track::Key& b = track.keys[index + 1];
  u = (at.time - a.time) / (b.time - a.time);
  if ((a.flags & Track::HOLD) != 0 && u < 1.0f) {
    out = a.value;
    return nullptr;
  }
  if ((b.flags & Track::HOLD) != 0 && u >= 1.0f) {
    out = b.value;
    return nullptr;
  }
  return &a;
}

void sampleLinear(const Track& track, const SampleTime& at, Float4& out) {
  float u = 0.0f;
  const Track::Key* a = findSegment(track, at, u, out);
  if (!a) return;
  const Float4& from = a->value;
  const Float4& to = (a + 1)->value;
  for (int i = 0; i < 4; ++i) out[i] = (to[i] - from[i]) * u + from[i];
}

void sampleRotation(const Track& track, const SampleTime& at, Float4& out) {
  float u = 0.0f;
  const Track::Key* a = findSegment(track, at, u, out);
  if (!a) return;
  Float4 from = a->value;
  if ((a->flags & Track::NEGATE_FROM) != 0)
    for (float& c : from) c = -c;
  const Float4& to = (a + 1)->value;
  float wa;
  float wb;
  if ((a->flags & Track::LINEAR_WEIGHTS) != 0) {
    wa = 1.0f - u;
    wb = u;
  } else {
    wa = std::sin((1.0f - u) * a->theta) * a->inverseSin;
    wb = std::sin(u * a->theta) * a->inverseSin;
  }
  for (int i = 0; i < 4; ++i) out[i] = from[i] * wa + to[i] * wb;
}

// Hamilton product a * b.
Float4 multiply(const Float4& a, const Float4& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

}  // namespace

float frameTime(const Clip& clip, uint32_t frame) { return static_cast<float>(frame) * clip.samplePeriod; }

void samplePose(const Clip& clip, const Skeleton& skeleton, float time, Pose& pose) {
  const size_t joints = clip.rotations.size();
  const size_t channels = clip.userChannels.size();
  pose.joints.resize(joints);
  pose.userValues.resize(channels);
  const SampleTime at = sampleTime(clip, time);
  for (size_t j = 0; j < joints; ++j) {
    JointPose& joint = pose.joints[j];
    static const JointPose identity;
    const JointPose& bind = j < skeleton.bindPose.size() ? skeleton.bindPose[j] : identity;
    const Track& rotation = clip.rotations[j];
    const Track& translation = clip.translations[j];
    const Track& scale = clip.scales[j];
    if (rotation.keys.empty())
      joint.rotation = bind.rotation;
    else
      sampleRotation(rotation, at, joint.rotation);
    if (translation.keys.empty())
      joint.translation = bind.translation;
    else
      sampleLinear(translation, at, joint.translation);
    if (scale.keys.empty())
      joint.scale = bind.scale;
    else
      sampleLinear(scale, at, joint.scale);
  }
  for (size_t c = 0; c < channels; ++c) {
    const Track& track = clip.userChannels[c];
    if (track.keys.empty()) {
      pose.userValues[c] = 0.0f;
      continue;
    }
    Float4 value;
    sampleLinear(track, at, value);
    pose.userValues[c] = value[0];
  }
}

void applyAdditive(const Clip& additive, float time, const Pose& base, Pose& pose) {
  const size_t joints = additive.rotations.size();
  const size_t channels = additive.userChannels.size();
  if (&base != &pose) {
    pose.joints.assign(joints, JointPose{});
    pose.userValues.assign(channels, 0.0f);
    for (size_t j = 0; j < joints && j < base.joints.size(); ++j) pose.joints[j] = base.joints[j];
    for (size_t c = 0; c < channels && c < base.userValues.size(); ++c) pose.userValues[c] = base.userValues[c];
  } else {
    pose.joints.resize(joints);
    pose.userValues.resize(channels);
  }
  const SampleTime at = sampleTime(additive, time);
  Float4 delta;
  for (size_t j = 0; j < joints; ++j) {
    JointPose& joint = pose.joints[j];
    if (!additive.rotations[j].keys.empty()) {
      sampleRotation(additive.rotations[j], at, delta);
      joint.rotation = multiply(joint.rotation, delta);
    }
    if (!additive.translations[j].keys.empty()) {
      sampleLinear(additive.translations[j], at, delta);
      for (int i = 0; i < 3; ++i) joint.translation[i] = joint.translation[i] + delta[i];
    }
    if (!additive.scales[j].keys.empty()) {
      sampleLinear(additive.scales[j], at, delta);
      for (int i = 0; i < 3; ++i) joint.scale[i] = joint.scale[i] * delta[i];
    }
  }
  for (size_t c = 0; c < channels; ++c) {
    if (additive.userChannels[c].keys.empty()) continue;
    sampleLinear(additive.userChannels[c], at, delta);
    pose.userValues[c] = pose.userValues[c] + delta[0];
  }
}

}  // namespace Zent::Sampling
