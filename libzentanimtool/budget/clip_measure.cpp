/*
 * Measures how far a compiled clip strays from its source animation. The constructor poses the
 * source once at every sample time and stores model-space matrices, shell points and user values;
 * measure then poses a clip at the matching frames and keeps the largest difference per joint and
 * per channel. Both sides go through the same modelSpace and shellPoints steps, and an additive
 * clip is put on the same basePose result on both sides, so what remains is the error of the clip
 * itself. measure only reads the stored tables, so one object can serve many candidate clips.
 */
#include "libzentanimtool/budget/clip_measure.h"

#include <limits>

#include "libzentanimtool/extract/additive_animation.h"
#include "libzentanimtool/sampling/clip_builder.h"

namespace Zent::Budget {
namespace {

using Sampling::Float4;
using Sampling::JointPose;
using Sampling::Pose;

Float4 toFloat4(const float value[4]) { return {value[0], value[1], value[2], value[3]}; }

// The times of the source's samples: those of any track it has (all share
// them); a source without any gives one sample at 0.
std::vector<float> sourceSampleTimes(const Tools::Animation& source) {
  std::vector<float> times;
  auto from = [&](const std::vector<Tools::AnimationKey>& keys) {
    for (const Tools::AnimationKey& key : keys) times.push_back(key.time);
  };
  // The first track with keys decides, joints before user channels, so the order of its keys
  // becomes the sample index k used everywhere below.
  for (const Tools::JointAnimation& joint : source.jointAnimations) {
    if (!joint.rotationKeys.empty()) from(joint.rotationKeys);
    else if (!joint.translationKeys.empty()) from(joint.translationKeys);
    else if (!joint.scaleKeys.empty()) from(joint.scaleKeys);
    if (!times.empty()) return times;
  }
  for (const Tools::UserChannelAnimation& channel : source.userChannelAnimations) {
    from(channel.keys);
    if (!times.empty()) return times;
  }
  return {0.0f};
}

// The frame of the clip that stands for a source sample: the nearest one.
uint32_t frameOf(uint32_t numFrames, float samplePeriod, float time) {
  // The negated comparisons also catch NaN, and the zero test keeps numFrames - 1 from wrapping
  // around.
  if (numFrames == 0 || !(samplePeriod > 0.0f) || !(time > 0.0f)) return 0;
  // Halves round up: time 1.25 at period 0.5 gives 2.5 + 0.5, so frame 3, or frame 2 if the clip
  // has only 3 frames. The clamp is decided in double, before the cast, so a huge or infinite
  // position never reaches uint32_t.
  const double position = std::floor(static_cast<double>(time) / samplePeriod + 0.5);
  return position >= numFrames - 1 ? numFrames - 1 : static_cast<uint32_t>(position);
}

Float4 keyValue(const std::vector<Tools::AnimationKey>& keys, size_t k, const float rest[4]) {
  // This test must come first, because size() - 1 would wrap on an empty track. An index past the
  // end holds the last key, so a track with a single key gives that value at every sample.
  if (keys.empty()) return toFloat4(rest);
  return toFloat4(keys[k < keys.size() ? k : keys.size() - 1].value);
}

// Hamilton product a * b, as the sampler applies an additive rotation.
Float4 multiply(const Float4& a, const Float4& b) {
  // Components are x, y, z, w with w at index 3. The order of the factors matters: the base
  // rotation is a, the additive one b.
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

void record(double error, uint32_t frame, double& largest, uint32_t& at) {
  // NaN compares false with everything, so without this step a broken pose would pass as no error
  // at all.
  if (!std::isfinite(error)) error = std::numeric_limits<double>::infinity();
  // The strict comparison keeps the earliest frame when errors tie, and leaves frame 0 where no
  // error is above zero.
  if (error > largest) {
    largest = error;
    at = frame;
  }
}

}  // namespace

// The source is not kept after construction, but base_ holds a pointer that measure follows again,
// so the base animation must outlive this object.
ClipMeasure::ClipMeasure(const Tools::Animation& source, const Tools::Skeleton& bind, double shell, AdditiveBase base)
    : skeleton_(Sampling::buildSkeleton(bind)),
      joints_(source.jointAnimations.size()),
      userChannels_(source.userChannelAnimations.size()),
      shell_(shell),
      base_(base),
      sampleTimes_(sourceSampleTimes(source)) {
  const size_t samples = sampleTimes_.size();
  // The tables are flat, one row per sample: with 10 joints, joint 3 at sample 2 is entry 23.
  referenceModel_.resize(samples * joints_);
  referencePoints_.resize(samples * joints_);
  referenceUser_.resize(samples * userChannels_);
  Pose pose;
  Pose onBase;
  std::vector<Sampling::Matrix4> model;
  const float identity[4] = {0, 0, 0, 1};
  const float zero[4] = {0, 0, 0, 0};
  const float one[4] = {1, 1, 1, 1};
  const bool additive = base_.animation != nullptr;
  for (size_t k = 0; k < samples; ++k) {
    // The frame comes from the source's own frame count and period, so measure expects clips with
    // the same frame layout.
    sampleFrames_.push_back(frameOf(source.numFrames, source.samplePeriod, sampleTimes_[k]));
    pose.joints.resize(joints_);
    pose.userValues.resize(userChannels_);
    if (additive) basePose(sampleTimes_[k], onBase);
    for (size_t j = 0; j < joints_; ++j) {
      const Tools::JointAnimation& track = source.jointAnimations[j];
      const bool hasRest = j < bind.basePose.size();
      const Tools::JointTransform rest = hasRest ? bind.basePose[j] : Tools::JointTransform{};
      JointPose& joint = pose.joints[j];
      if (!additive) {
        joint.rotation = keyValue(track.rotationKeys, k, rest.rotation);
        joint.translation = keyValue(track.translationKeys, k, rest.translation);
        joint.scale = keyValue(track.scaleKeys, k, rest.scale);
        continue;
      }
      // An additive track without keys changes nothing.
      joint = onBase.joints[j];
      const Float4 rotation = keyValue(track.rotationKeys, k, identity);
      const Float4 translation = keyValue(track.translationKeys, k, zero);
      const Float4 scale = keyValue(track.scaleKeys, k, one);
      // The key rotation is multiplied on the right of the base rotation, translations add and
      // scales multiply; swapping the factors here would give a different reference pose.
      if (!track.rotationKeys.empty()) joint.rotation = multiply(joint.rotation, rotation);
      if (!track.translationKeys.empty())
        for (int i = 0; i < 3; ++i) joint.translation[i] = joint.translation[i] + translation[i];
      if (!track.scaleKeys.empty())
        for (int i = 0; i < 3; ++i) joint.scale[i] = joint.scale[i] * scale[i];
    }
    for (size_t c = 0; c < userChannels_; ++c) {
      const std::vector<Tools::AnimationKey>& keys = source.userChannelAnimations[c].keys;
      const float value = keys.empty() ? 0.0f : keys[k < keys.size() ? k : keys.size() - 1].value[0];
      // A channel without keys reads 0 in a plain clip and leaves the base's value as it is in an
      // additive one.
      pose.userValues[c] = additive ? onBase.userValues[c] + (keys.empty() ? 0.0f : value) : value;
      referenceUser_[k * userChannels_ + c] = pose.userValues[c];
    }
    // Comparing in model space lets a parent's error show in its children, where it can be larger
    // than at the parent.
    Sampling::modelSpace(skeleton_, pose, model);
    for (size_t j = 0; j < joints_; ++j) {
      referenceModel_[k * joints_ + j] = model[j];
      referencePoints_[k * joints_ + j] = shellPoints(model[j], shell_);
    }
  }
}

// The base's pose at time t, read the way the additive compiler read it:
// clamped to the base's end, interpolated half a period ahead, the bind pose
// where the base has no keys; a self-additive clip's base is its first frame.
void ClipMeasure::basePose(float t, Pose& pose) const {
  // Callers must check that a base animation is set before they call this.
  const Tools::Animation& base = *base_.animation;
  float time = base_.selfAdditive ? 0.0f : t;
  if (time > base.endTime) time = base.endTime;
  const float period = base.samplePeriod;
  pose.joints.resize(joints_);
  // Channels the base does not have keep this zero.
  pose.userValues.assign(userChannels_, 0.0f);
  float value[4];
  // The lambda writes into the shared value buffer and copies it out at once, so each call may
  // overwrite the last.
  auto sample = [&](const std::vector<Tools::AnimationKey>& keys, Extract::Interpolation interpolation,
                    const Float4& rest) {
    if (keys.empty()) return rest;
    Extract::sampleKeys(keys, time, period, interpolation, value);
    return toFloat4(value);
  };
  for (size_t j = 0; j < joints_; ++j) {
    // Choosing between an element and a temporary yields a temporary copy, which the reference
    // keeps alive to the end of the loop body.
    const JointPose& rest = j < skeleton_.bindPose.size() ? skeleton_.bindPose[j] : JointPose{};
    if (j >= base.jointAnimations.size()) {
      pose.joints[j] = rest;
      continue;
    }
    const Tools::JointAnimation& track = base.jointAnimations[j];
    pose.joints[j].rotation = sample(track.rotationKeys, Extract::Interpolation::Rotation, rest.rotation);
    pose.joints[j].translation = sample(track.translationKeys, Extract::Interpolation::Linear, rest.translation);
    pose.joints[j].scale = sample(track.scaleKeys, Extract::Interpolation::Linear, rest.scale);
  }
  for (size_t c = 0; c < userChannels_ && c < base.userChannelAnimations.size(); ++c)
    pose.userValues[c] =
        sample(base.userChannelAnimations[c].keys, Extract::Interpolation::Linear, Float4{0, 0, 0, 0})[0];
}

MeasuredErrors ClipMeasure::measure(const Sampling::Clip& clip) const {
  MeasuredErrors errors;
  errors.jointError.assign(joints_, 0.0);
  errors.jointFrame.assign(joints_, 0);
  errors.userError.assign(userChannels_, 0.0);
  errors.userFrame.assign(userChannels_, 0);
  Pose pose;
  Pose onBase;
  std::vector<Sampling::Matrix4> model;
  const bool additive = base_.animation != nullptr;
  for (size_t k = 0; k < sampleTimes_.size(); ++k) {
    const uint32_t frame = sampleFrames_[k];
    const float time = Sampling::frameTime(clip, frame);
    if (additive) {
      // The base is read at the source's sample time, exactly as in the constructor, while the
      // clip is read at its own time for the frame.
      basePose(sampleTimes_[k], onBase);
      Sampling::applyAdditive(clip, time, onBase, pose);
    } else {
      Sampling::samplePose(clip, skeleton_, time, pose);
    }
    Sampling::modelSpace(skeleton_, pose, model);
    const ShellPoints* reference = referencePoints_.data() + k * joints_;
    for (size_t j = 0; j < joints_ && j < model.size(); ++j)
      record(shellError(reference[j], shellPoints(model[j], shell_)), frame, errors.jointError[j],
             errors.jointFrame[j]);
    for (size_t c = 0; c < userChannels_ && c < pose.userValues.size(); ++c) {
      // Subtracting in double avoids adding float rounding to the measured error.
      const double error = std::fabs(static_cast<double>(referenceUser_[k * userChannels_ + c]) -
                                     static_cast<double>(pose.userValues[c]));
      record(error, frame, errors.userError[c], errors.userFrame[c]);
    }
  }
  return errors;
}

}  // namespace Zent::Budget
