#include "libzentanimtool/check/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "libzentanimtool/budget/shell_error.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/extract/additive_animation.h"

namespace Zent::Check {
namespace {

using Sampling::Float4;
using Sampling::JointPose;
using Sampling::Matrix4;
using Sampling::Pose;

Float4 toFloat4(const float value[4]) { return {value[0], value[1], value[2], value[3]}; }

void record(ErrorAt& at, double error, uint32_t frame, float time) {
  if (!std::isfinite(error)) error = std::numeric_limits<double>::infinity();
  if (error > at.max) at = {error, frame, time};
}

// The times of the source's samples: those of any track it found (all share
// them); a source without any gives one sample at 0.
std::vector<float> sourceSampleTimes(const Tools::Animation& source) {
  for (const Tools::JointAnimation& joint : source.jointAnimations)
    if (!joint.rotationKeys.empty()) {
      std::vector<float> times;
      for (const Tools::AnimationKey& key : joint.rotationKeys) times.push_back(key.time);
      return times;
    }
  for (const Tools::UserChannelAnimation& channel : source.userChannelAnimations)
    if (!channel.keys.empty()) {
      std::vector<float> times;
      for (const Tools::AnimationKey& key : channel.keys) times.push_back(key.time);
      return times;
    }
  return {0.0f};
}

// A clip with keys where the source has none was compiled from something
// else.
void requireTracksOfSource(const Reference& reference, const Sampling::Clip& clip) {
  const Tools::Animation& source = reference.source;
  for (size_t j = 0; j < clip.rotations.size() && j < source.jointAnimations.size(); ++j) {
    const bool compiled = !clip.rotations[j].empty() || !clip.translations[j].empty() ||
                          !clip.scales[j].empty();
    if (compiled && source.jointAnimations[j].rotationKeys.empty()) {
      Tools::errorMessage("Error: the animation has keys for joint '%s', which the source does not animate\n",
                          reference.jointNames[j].c_str());
      Tools::raiseError(ERROR_FOREIGN_TRACK);
    }
  }
  for (size_t c = 0; c < clip.userChannels.size() && c < source.userChannelAnimations.size(); ++c) {
    if (!clip.userChannels[c].empty() && source.userChannelAnimations[c].keys.empty()) {
      Tools::errorMessage("Error: the animation has keys for user channel '%s', which the source does not animate\n",
                          reference.userChannelNames[c].c_str());
      Tools::raiseError(ERROR_FOREIGN_TRACK);
    }
  }
}

// The source's pose at sample k; joints and channels it does not animate
// keep the bind pose (0 for user channels).
void sourcePose(const Tools::Animation& source, const Tools::Skeleton& bind, size_t k, Pose& pose) {
  pose.joints.resize(source.jointAnimations.size());
  for (size_t j = 0; j < source.jointAnimations.size(); ++j) {
    const Tools::JointAnimation& track = source.jointAnimations[j];
    JointPose& joint = pose.joints[j];
    const Tools::JointTransform& rest = bind.basePose[j];
    joint.rotation = k < track.rotationKeys.size() ? toFloat4(track.rotationKeys[k].value) : toFloat4(rest.rotation);
    joint.translation =
        k < track.translationKeys.size() ? toFloat4(track.translationKeys[k].value) : toFloat4(rest.translation);
    joint.scale = k < track.scaleKeys.size() ? toFloat4(track.scaleKeys[k].value) : toFloat4(rest.scale);
  }
  pose.userValues.resize(source.userChannelAnimations.size());
  for (size_t c = 0; c < source.userChannelAnimations.size(); ++c) {
    const std::vector<Tools::AnimationKey>& keys = source.userChannelAnimations[c].keys;
    pose.userValues[c] = k < keys.size() ? keys[k].value[0] : 0.0f;
  }
}

// The base's pose at time t, read the way the additive compiler read it:
// clamped to the base's end, interpolated half a period ahead, the bind pose
// where the base has no keys.
void basePose(const Tools::Animation& base, const Tools::Skeleton& bind, float t, Pose& pose) {
  const float time = t > base.endTime ? base.endTime : t;
  const float period = base.samplePeriod;
  pose.joints.resize(base.jointAnimations.size());
  float value[4];
  for (size_t j = 0; j < base.jointAnimations.size(); ++j) {
    const Tools::JointAnimation& track = base.jointAnimations[j];
    const Tools::JointTransform& rest = bind.basePose[j];
    JointPose& joint = pose.joints[j];
    if (track.rotationKeys.empty()) {
      joint.rotation = toFloat4(rest.rotation);
    } else {
      Extract::sampleKeys(track.rotationKeys, time, period, Extract::Interpolation::Rotation, value);
      joint.rotation = toFloat4(value);
    }
    if (track.translationKeys.empty()) {
      joint.translation = toFloat4(rest.translation);
    } else {
      Extract::sampleKeys(track.translationKeys, time, period, Extract::Interpolation::Linear, value);
      joint.translation = toFloat4(value);
    }
    if (track.scaleKeys.empty()) {
      joint.scale = toFloat4(rest.scale);
    } else {
      Extract::sampleKeys(track.scaleKeys, time, period, Extract::Interpolation::Linear, value);
      joint.scale = toFloat4(value);
    }
  }
  pose.userValues.resize(base.userChannelAnimations.size());
  for (size_t c = 0; c < base.userChannelAnimations.size(); ++c) {
    const std::vector<Tools::AnimationKey>& keys = base.userChannelAnimations[c].keys;
    if (keys.empty()) {
      pose.userValues[c] = 0.0f;
    } else {
      Extract::sampleKeys(keys, time, period, Extract::Interpolation::Linear, value);
      pose.userValues[c] = value[0];
    }
  }
}

double distance3(const float* a, const float* b) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

double largestDifference3(const Float4& a, const Float4& b) {
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
    if (!(d <= largest)) largest = d;  // NaN wins
  }
  return largest;
}

ComparedSample comparedSample(float time, uint32_t frame, const Pose& expected, const Pose& compiled,
                              const std::vector<Matrix4>& expectedModel, const std::vector<Matrix4>& compiledModel) {
  ComparedSample sample{time, frame, expected.joints, compiled.joints, {}, {}};
  for (const Matrix4& m : expectedModel) sample.sourcePosition.push_back({m[12], m[13], m[14]});
  for (const Matrix4& m : compiledModel) sample.compiledPosition.push_back({m[12], m[13], m[14]});
  return sample;
}

uint32_t frameOf(const Sampling::Clip& clip, float time) {
  if (clip.numFrames == 0 || !(clip.samplePeriod > 0.0f) || !(time > 0.0f)) return 0;
  const double position = std::floor(static_cast<double>(time) / clip.samplePeriod + 0.5);
  return position < clip.numFrames - 1 ? static_cast<uint32_t>(position) : clip.numFrames - 1;
}

}  // namespace

double rotationAngleDegrees(const Float4& a, const Float4& b) {
  double p[4];
  double q[4];
  double lengthP = 0.0;
  double lengthQ = 0.0;
  for (int i = 0; i < 4; ++i) {
    p[i] = a[i];
    q[i] = b[i];
    lengthP += p[i] * p[i];
    lengthQ += q[i] * q[i];
  }
  lengthP = std::sqrt(lengthP);
  lengthQ = std::sqrt(lengthQ);
  double dot = 0.0;
  for (int i = 0; i < 4; ++i) {
    p[i] /= lengthP;
    q[i] /= lengthQ;
    dot += p[i] * q[i];
  }
  if (dot < 0.0)
    for (double& c : q) c = -c;
  double difference = 0.0;
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    difference += (p[i] - q[i]) * (p[i] - q[i]);
    sum += (p[i] + q[i]) * (p[i] + q[i]);
  }
  // The quaternions are half the rotation angle apart on the unit sphere.
  const double radians = 4.0 * std::atan2(std::sqrt(difference), std::sqrt(sum));
  return radians * (180.0 / 3.14159265358979323846);
}

std::vector<size_t> jointsWorstFirst(const Accuracy& accuracy) {
  std::vector<size_t> order(accuracy.jointErrors.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return accuracy.jointErrors[a].object.max > accuracy.jointErrors[b].object.max;
  });
  return order;
}

Accuracy measureAccuracy(const Reference& reference, const Tools::Skeleton& bind, const Sampling::Skeleton& skeleton,
                         const Sampling::Clip& clip, double shell, uint64_t fileBytes,
                         const SampleObserver& observer) {
  const Tools::Animation& source = reference.source;
  if (clip.numFrames != source.numFrames) {
    Tools::errorMessage("Error: the animation has %u frames where the source has %u; it was not compiled from it\n",
                        clip.numFrames, source.numFrames);
    Tools::raiseError(ERROR_FRAME_COUNT);
  }
  requireTracksOfSource(reference, clip);

  Accuracy accuracy;
  accuracy.frames = clip.numFrames;
  accuracy.joints = static_cast<uint32_t>(clip.rotations.size());
  accuracy.userChannels = static_cast<uint32_t>(clip.userChannels.size());
  accuracy.fileBytes = fileBytes;
  accuracy.rawBytes = uint64_t{accuracy.joints} * accuracy.frames * 10 * 4 + uint64_t{accuracy.userChannels} * accuracy.frames * 4;
  accuracy.shell = shell;
  accuracy.additive = reference.base.has_value();
  accuracy.jointErrors.resize(accuracy.joints);
  for (size_t j = 0; j < accuracy.joints; ++j) accuracy.jointErrors[j].name = reference.jointNames[j];
  accuracy.userChannelErrors.resize(accuracy.userChannels);
  for (size_t c = 0; c < accuracy.userChannels; ++c)
    accuracy.userChannelErrors[c].name = reference.userChannelNames[c];

  accuracy.sampleTimes = sourceSampleTimes(source);
  const size_t samples = accuracy.sampleTimes.size();
  accuracy.objectErrorOverTime.assign(accuracy.joints, std::vector<float>(samples, 0.0f));

  Pose expected;
  Pose compiled;
  Pose base;
  std::vector<Matrix4> expectedModel;
  std::vector<Matrix4> compiledModel;
  for (size_t k = 0; k < samples; ++k) {
    const float time = accuracy.sampleTimes[k];
    const uint32_t frame = frameOf(clip, time);
    accuracy.sampleFrames.push_back(frame);
    const float clipTime = Sampling::frameTime(clip, frame);
    sourcePose(source, bind, k, expected);
    if (reference.base) {
      basePose(*reference.base, bind, time, base);
      Sampling::applyAdditive(clip, clipTime, base, compiled);
    } else {
      Sampling::samplePose(clip, skeleton, clipTime, compiled);
    }
    Sampling::modelSpace(skeleton, expected, expectedModel);
    Sampling::modelSpace(skeleton, compiled, compiledModel);
    if (observer) observer(comparedSample(time, frame, expected, compiled, expectedModel, compiledModel));
    for (size_t j = 0; j < accuracy.joints; ++j) {
      JointAccuracy& joint = accuracy.jointErrors[j];
      const JointPose& e = expected.joints[j];
      const JointPose& c = compiled.joints[j];
      record(joint.rotationDegrees, rotationAngleDegrees(e.rotation, c.rotation), frame, time);
      record(joint.translation, distance3(e.translation.data(), c.translation.data()), frame, time);
      record(joint.scale, largestDifference3(e.scale, c.scale), frame, time);
      const double object = Budget::shellError(expectedModel[j], compiledModel[j], shell);
      record(joint.object, object, frame, time);
      accuracy.objectErrorOverTime[j][k] = static_cast<float>(object);
    }
    for (size_t c = 0; c < accuracy.userChannels; ++c) {
      const double error =
          std::fabs(static_cast<double>(expected.userValues[c]) - static_cast<double>(compiled.userValues[c]));
      record(accuracy.userChannelErrors[c].value, error, frame, time);
    }
  }

  for (size_t j = 0; j < accuracy.joints; ++j) {
    const JointAccuracy& joint = accuracy.jointErrors[j];
    if (joint.object.max > accuracy.maxObject.max) accuracy.worstJoint = j;
    record(accuracy.maxObject, joint.object.max, joint.object.frame, joint.object.time);
    record(accuracy.maxRotationDegrees, joint.rotationDegrees.max, joint.rotationDegrees.frame,
           joint.rotationDegrees.time);
    record(accuracy.maxTranslation, joint.translation.max, joint.translation.frame, joint.translation.time);
    record(accuracy.maxScale, joint.scale.max, joint.scale.frame, joint.scale.time);
  }
  return accuracy;
}

}  // namespace Zent::Check
