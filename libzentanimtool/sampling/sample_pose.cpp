// Sampling a clip at a time: key lookup and the key interpolations, kept in
// line with interpolateRotation and interpolateLinear of the animation
// compiler, value for value.
#include <cmath>

#include "libzentanimtool/core/float_math.h"
#include "zentanim/sampler.h"

namespace Zent::Sampling {
namespace {

// Every track of a clip shares one frame grid, so the row of the lookup table
// that starts each track's key lookup is found once per pose.
struct SampleTime {
  float time;
  const TrackKey* keys;        // the clip's key pool
  size_t keyCount;             // keys in the pool
  const uint32_t* keyAtFrame;  // the frame's row of the lookup table, or null
  uint32_t columns;            // entries in the row
};

SampleTime sampleTime(const Clip& clip, float time) {
  SampleTime at{time, clip.keys.data(), clip.keys.size(), nullptr, clip.columns};
  if (clip.numFrames == 0 || clip.keyAtFrame.size() < size_t{clip.numFrames} * clip.columns) return at;
  // Only where the key lookup starts: any frame gives the same keys. A
  // position that is not a number (an infinite time over an infinite period
  // of a clip made by hand) starts at the last frame.
  uint32_t frame = 0;
  if (time > 0.0f && clip.samplePeriod > 0.0f) {
    const float position = time / clip.samplePeriod;
    const float lastFrame = static_cast<float>(clip.numFrames - 1);
    frame = position < lastFrame ? static_cast<uint32_t>(position) : clip.numFrames - 1;
  }
  at.keyAtFrame = clip.keyAtFrame.data() + size_t{frame} * clip.columns;
  return at;
}

// A track whose keys lie inside the pool (always so for a clip that
// buildClip made; checked for clips put together by hand).
bool inPool(const Track& track, const SampleTime& at) {
  return track.firstKey <= at.keyCount && track.keyCount <= at.keyCount - track.firstKey;
}

// The last key at or before the time (0 when the time is before the first
// key); the track has two keys or more.
size_t keyBefore(const Track& track, const TrackKey* keys, const SampleTime& at) {
  const size_t count = track.keyCount;
  size_t key = at.keyAtFrame && track.column < at.columns ? at.keyAtFrame[track.column] : 0;
  if (key >= count) key = 0;
  while (key + 1 < count && keys[key + 1].time <= at.time) ++key;
  while (key > 0 && keys[key].time > at.time) --key;
  return key;
}

// Looks up the keys around the time. Returns the segment's first key and sets
// u, or returns null with `out` set when the value is a stored key as it is
// (one key, a key's own time, outside the keys, or a hold).
const TrackKey* findSegment(const Track& track, const SampleTime& at, float& u, Float4& out) {
  const TrackKey* keys = at.keys + track.firstKey;
  const size_t count = track.keyCount;
  if (count == 1) {
    out = keys[0].value;
    return nullptr;
  }
  const size_t index = keyBefore(track, keys, at);
  const TrackKey& a = keys[index];
  if (a.time >= at.time || index + 1 == count) {
    out = a.value;
    return nullptr;
  }
  const TrackKey& b = keys[index + 1];
  u = (at.time - a.time) / (b.time - a.time);
  if ((a.flags & TrackKey::HOLD) != 0 && u < 1.0f) {
    out = a.value;
    return nullptr;
  }
  if ((b.flags & TrackKey::HOLD) != 0 && u >= 1.0f) {
    out = b.value;
    return nullptr;
  }
  return &a;
}

// Both return false (and leave `out` alone) for a track without keys.
bool sampleLinear(const Track& track, const SampleTime& at, Float4& out) {
  if (track.keyCount == 0 || !inPool(track, at)) return false;
  float u = 0.0f;
  const TrackKey* a = findSegment(track, at, u, out);
  if (!a) return true;
  const Float4& from = a->value;
  const Float4& to = (a + 1)->value;
  for (int i = 0; i < 4; ++i) out[i] = (to[i] - from[i]) * u + from[i];
  return true;
}

bool sampleRotation(const Track& track, const SampleTime& at, Float4& out) {
  if (track.keyCount == 0 || !inPool(track, at)) return false;
  float u = 0.0f;
  const TrackKey* a = findSegment(track, at, u, out);
  if (!a) return true;
  Float4 from = a->value;
  if ((a->flags & TrackKey::NEGATE_FROM) != 0)
    for (float& c : from) c = -c;
  const Float4& to = (a + 1)->value;
  float wa;
  float wb;
  if ((a->flags & TrackKey::LINEAR_WEIGHTS) != 0) {
    wa = 1.0f - u;
    wb = u;
  } else {
    wa = Tools::sinFloat((1.0f - u) * a->theta) * a->inverseSin;
    wb = Tools::sinFloat(u * a->theta) * a->inverseSin;
  }
  for (int i = 0; i < 4; ++i) out[i] = from[i] * wa + to[i] * wb;
  return true;
}

// Hamilton product a * b.
Float4 multiply(const Float4& a, const Float4& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// A time that is not a number samples the clip's start.
float playableTime(float time) { return std::isnan(time) ? 0.0f : time; }

}  // namespace

float frameTime(const Clip& clip, uint32_t frame) { return static_cast<float>(frame) * clip.samplePeriod; }

void samplePose(const Clip& clip, const Skeleton& skeleton, float time, Pose& pose) {
  const size_t joints = clip.rotations.size();
  const size_t channels = clip.userChannels.size();
  pose.joints.resize(joints);
  pose.userValues.resize(channels);
  const SampleTime at = sampleTime(clip, playableTime(time));
  static const JointPose identity;
  for (size_t j = 0; j < joints; ++j) {
    JointPose& joint = pose.joints[j];
    const JointPose& bind = j < skeleton.bindPose.size() ? skeleton.bindPose[j] : identity;
    if (!sampleRotation(clip.rotations[j], at, joint.rotation)) joint.rotation = bind.rotation;
    if (j >= clip.translations.size() || !sampleLinear(clip.translations[j], at, joint.translation))
      joint.translation = bind.translation;
    if (j >= clip.scales.size() || !sampleLinear(clip.scales[j], at, joint.scale)) joint.scale = bind.scale;
  }
  Float4 value;
  for (size_t c = 0; c < channels; ++c)
    pose.userValues[c] = sampleLinear(clip.userChannels[c], at, value) ? value[0] : 0.0f;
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
  const SampleTime at = sampleTime(additive, playableTime(time));
  Float4 delta;
  for (size_t j = 0; j < joints; ++j) {
    JointPose& joint = pose.joints[j];
    if (sampleRotation(additive.rotations[j], at, delta)) joint.rotation = multiply(joint.rotation, delta);
    if (j < additive.translations.size() && sampleLinear(additive.translations[j], at, delta))
      for (int i = 0; i < 3; ++i) joint.translation[i] = joint.translation[i] + delta[i];
    if (j < additive.scales.size() && sampleLinear(additive.scales[j], at, delta))
      for (int i = 0; i < 3; ++i) joint.scale[i] = joint.scale[i] * delta[i];
  }
  for (size_t c = 0; c < channels; ++c)
    if (sampleLinear(additive.userChannels[c], at, delta)) pose.userValues[c] = pose.userValues[c] + delta[0];
}

}  // namespace Zent::Sampling
