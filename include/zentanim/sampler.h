#pragma once
// Sampling a compiled animation as the runtime plays it.
//
// Given a binary skeleton and a binary animation bound to it, the sampler
// returns the local pose of every joint and the value of every user channel at
// any time t, the model-space transform of every joint, and the pose that an
// additive animation gives on top of another pose.
//
//   std::vector<uint8_t> skeletonBytes = ..., animationBytes = ...;
//   Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
//   if (!skeleton.ok()) { report(skeleton.error); return; }
//   Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
//   if (!clip.ok()) { report(clip.error); return; }
//   Zent::Sampling::Pose pose;
//   Zent::Sampling::samplePose(clip.clip, skeleton.skeleton, 0.5f, pose);
//   std::vector<Zent::Sampling::Matrix4> model;
//   Zent::Sampling::modelSpace(skeleton.skeleton, pose, model);
//
// Values between keys:
// - A channel without keys takes the skeleton's bind pose (a user channel 0);
//   in an additive clip it is the identity (no change).
// - A channel with one key is constant.
// - Otherwise, at time t, the last key at or before t (key A) and the key after
//   it (key B) give u = (t - A.time) / (B.time - A.time). At a key's own time
//   the result is exactly that key. Between keys rotations are interpolated
//   along the shorter arc (spherical, or linear when the keys are nearly
//   equal) and other channels linearly, in single precision, without
//   renormalising. A held key (one followed by a second key at the same frame,
//   which marks a jump) keeps its value up to the next key's time. Before the
//   first key the first key's value holds, after the last key the last.
// - Any float is a time: -infinity is before every key and +infinity after
//   every key, so they give the first and the last values; a NaN time is
//   taken as 0.
//
// Nothing here throws. Loading returns a result whose `error` is empty on
// success; on failure `error` holds the fixed identifier of the failure (such
// as "libzentanimtool_animation(1492)") and one explanatory line has been
// printed on standard error. Sampling and the model-space pass cannot fail;
// they only read the clip and the skeleton and write the output they are given
// (resizing it when needed), so a caller that reuses its Pose and its matrix
// vector allocates nothing per call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zent::Sampling {

// Quaternion (x, y, z, w) with Hamilton products, or a vector (x, y, z, w).
using Float4 = std::array<float, 4>;

// 4x4 matrix by columns (element [column * 4 + row]); the translation is in
// the fourth column.
using Matrix4 = std::array<float, 16>;

// A joint's local transform: rotation, translation (x, y, z, 1) and scale
// (x, y, z, 1). In an additive clip's values the translation's fourth
// component is 0.
struct JointPose {
  Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Float4 translation{0.0f, 0.0f, 0.0f, 1.0f};
  Float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
};

// The local pose of every joint and the value of every user channel, in
// skeleton order.
struct Pose {
  std::vector<JointPose> joints;
  std::vector<float> userValues;
};

// What the sampler needs of a binary skeleton.
struct Skeleton {
  std::vector<int32_t> parents;           // per joint; -1 for a root
  std::vector<uint8_t> scaleCompensate;   // per joint; 1: the parent's own scale does not reach this joint
  std::vector<JointPose> bindPose;        // per joint
  std::vector<uint32_t> jointNameHashes;  // per joint
  std::vector<uint32_t> userChannelNameHashes;  // per user channel
  std::vector<uint32_t> userChannelNodeNameHashes;  // per user channel
  // Joints ordered so that each comes after its parent; filled by
  // loadSkeleton or computeEvaluationOrder.
  std::vector<uint32_t> evaluationOrder;
};

// One stored key, prepared for sampling. For rotation channels it also holds
// the parts of the spherical interpolation towards the next key that do not
// depend on u.
struct TrackKey {
  static constexpr uint32_t HOLD = 1;            // the key is held until the next key's time
  static constexpr uint32_t NEGATE_FROM = 2;     // rotation: the next key lies on the other hemisphere
  static constexpr uint32_t LINEAR_WEIGHTS = 4;  // rotation: the keys are nearly equal, weights 1 - u and u
  Float4 value{};
  float time = 0.0f;
  float theta = 0.0f;       // rotation: angle to the next key
  float inverseSin = 0.0f;  // rotation: 1 / sin(theta)
  uint32_t flags = 0;
};

// The keys of one channel: `keyCount` keys in ascending time from
// `firstKey` in the clip's key pool. A channel of two keys or more has a
// column in the clip's `keyAtFrame` table.
struct Track {
  uint32_t firstKey = 0;
  uint32_t keyCount = 0;
  uint32_t column = 0;
  bool empty() const { return keyCount == 0; }
};

// A compiled animation ready to sample: one track per joint and kind and one
// per user channel, in skeleton order.
struct Clip {
  float duration = 0.0f;       // seconds
  float samplePeriod = 0.0f;   // seconds per frame (1 / the stored frequency)
  uint32_t numFrames = 0;
  bool hasLocomotionDelta = false;
  Float4 locomotionDeltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
  Float4 locomotionDeltaTranslation{0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> jointWeights;  // per joint, 1 unless the file stores partial weights
  std::vector<float> userChannelWeights;
  std::vector<Track> rotations;     // per joint
  std::vector<Track> translations;  // per joint
  std::vector<Track> scales;        // per joint
  std::vector<Track> userChannels;  // per user channel; the value is component 0
  // Every key of every channel: the single keys of constant channels first,
  // side by side, then the key lists of animated channels.
  std::vector<TrackKey> keys;
  // Where each key lookup starts: keyAtFrame[f * columns + track.column] is
  // the track's last key at or before the time of frame f. One row per frame
  // keeps the rows of neighbouring frames together for playback.
  uint32_t columns = 0;
  std::vector<uint32_t> keyAtFrame;
};

struct SkeletonResult {
  Skeleton skeleton;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

struct ClipResult {
  Clip clip;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Reads a whole binary skeleton file held in memory.
SkeletonResult loadSkeleton(const uint8_t* data, size_t size);

// Reads and decodes a whole binary animation file held in memory; the
// animation must belong to the skeleton (same joint and user-channel counts).
// Besides the reader's own refusals, a clip that cannot be played is refused
// before anything is sized from it: a sample frequency that is not a
// positive normal number, or whose period is not ("sampling(10)"), and a
// frame count that is not the number of frames its frame sets cover
// ("sampling(11)").
ClipResult loadClip(const uint8_t* data, size_t size, const Skeleton& skeleton);

// Fills `evaluationOrder` from `parents` (for a skeleton built by hand).
// A parent index outside the skeleton becomes -1, and so does the parent of
// the first joint found on a parent cycle, so that every joint is reached.
void computeEvaluationOrder(Skeleton& skeleton);

// The time of frame f as the runtime counts it: f * samplePeriod in single
// precision. Keys of frame f sit exactly at this time.
float frameTime(const Clip& clip, uint32_t frame);

// The local pose at time t. Channels without keys take the bind pose.
void samplePose(const Clip& clip, const Skeleton& skeleton, float time, Pose& pose);

// An additive clip sampled at time t and applied on top of `base` (which may
// be the same object as `pose`): rotation base * delta (Hamilton product),
// translation base + delta (x, y, z), scale base * delta per component, user
// value base + delta. Channels without keys leave the base unchanged.
void applyAdditive(const Clip& additive, float time, const Pose& base, Pose& pose);

// Model-space transforms of a local pose through the hierarchy. Each local
// transform is translation * rotation * scale (the rotation normalised); a
// joint with scale compensation removes its parent's local scale:
// parent model * translation * inverse(parent scale) * rotation * scale.
void modelSpace(const Skeleton& skeleton, const Pose& pose, std::vector<Matrix4>& model);

}  // namespace Zent::Sampling
