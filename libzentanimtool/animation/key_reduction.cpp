// Key preparation and reduction: every step only removes keys; no time,
// value or sign is ever changed.
#include "libzentanimtool/animation/key_reduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/key_math.h"

namespace Zent::Tools {

namespace {

// 1/255: tracks lighter than one step of the stored weight byte are dropped.
const float MIN_TRACK_WEIGHT = std::bit_cast<float>(uint32_t{0x3B808081});

using ErrorMeasure = float (*)(const float[4], const float[4]);
using Value4 = std::array<float, 4>;

bool allWithin(const std::vector<AnimationKey>& keys, const float reference[4], float tolerance, ErrorMeasure error) {
  for (const AnimationKey& key : keys) {
    if (error(key.value, reference) > tolerance) return false;
  }
  return true;
}

void emptyIfWithin(std::vector<AnimationKey>& keys, const float reference[4], float tolerance, ErrorMeasure error) {
  if (!keys.empty() && allWithin(keys, reference, tolerance, error)) keys.clear();
}

void collapseIfConstant(std::vector<AnimationKey>& keys, float tolerance, ErrorMeasure error) {
  if (keys.empty()) return;
  const AnimationKey first = keys.front();
  if (allWithin(keys, first.value, tolerance, error)) keys.resize(1);
}

float quaternionDot(const float a[4], const float b[4]) {
  return ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
}

// Whether the segment from keys[a] to keys[e] reproduces every key from a to
// e - 1 and the midpoint between each of them and its successor. Every pair is
// tested and any failure fails the segment, so the order does not change the
// verdict; the newest keys go first because a segment that has just become too
// long is usually caught there.
bool segmentFits(const std::vector<AnimationKey>& keys, const std::vector<Value4>& midpoints, size_t a, size_t e,
                 float tolerance, bool rotation) {
  const auto interpolate = rotation ? interpolateRotation : interpolateLinear;
  const ErrorMeasure error = rotation ? rotationError : vectorError;
  const AnimationKey& first = keys[a];
  const AnimationKey& last = keys[e];
  const float inv = 1.0f / (last.time - first.time);
  float sample[4];
  for (size_t r = e; r-- > a;) {
    interpolate(first, last, (keys[r].time - first.time) * inv, sample);
    if (error(sample, keys[r].value) > tolerance) return false;
    interpolate(first, last, ((keys[r].time + keys[r + 1].time) * 0.5f - first.time) * inv, sample);
    if (error(sample, midpoints[r].data()) > tolerance) return false;
  }
  return true;
}

// Proves, without interpolating, that a segment from the anchor fits: the
// slopes of the lines from the anchor that pass within a reduced tolerance T of
// every point tested so far (keys and midpoints, at the times the exact test
// uses) form an interval per component, narrowed point by point. When the
// candidate end's slope lies in every interval, each point is within T of the
// exact line; the float interpolation stays within 28 * 2^-24 * K of that line
// (K at least the largest anchor component + tolerance + 1, end values at
// most 2K), and T leaves 48 * 2^-24 * K for it, so the exact test would pass
// every point.
// Anything the proof does not cover is left to the exact test: hold flags,
// rotations further apart than linear weights are used for, a tolerance too
// small for the margin, and times that do not ascend in normal-sized steps.
class SegmentProof {
 public:
  SegmentProof(const AnimationKey& anchor, float tolerance, bool rotation) : anchor_(anchor), rotation_(rotation) {
    double largest = 0;
    for (float v : anchor.value) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    usable_ = tolerance > 0 && (anchor.flags & KEY_FLAG_HOLD) == 0;
    double scale = largest + tolerance + 1.0;
    for (Tier& tier : tiers_) {
      tier.scale = scale;
      tier.reducedTolerance = tolerance - MARGIN_ULPS * FLOAT_EPSILON * scale;
      for (int i = 0; i < 4; ++i) {
        tier.low[i] = -std::numeric_limits<double>::infinity();
        tier.high[i] = std::numeric_limits<double>::infinity();
      }
      scale *= TIER_GROWTH;
    }
  }

  // Narrows the intervals by one point the exact test would check.
  void add(float time, const float value[4]) {
    if (!usable_) return;
    const double step = static_cast<double>(time) - anchor_.time;
    if (!(step >= MIN_STEP)) {
      usable_ = false;
      return;
    }
    latest_ = std::max(latest_, time);
    // One division per point: the few double roundings of the product lie far
    // inside the margin.
    const double inverseStep = 1.0 / step;
    double offset[4];
    for (int i = 0; i < 4; ++i) offset[i] = static_cast<double>(value[i]) - anchor_.value[i];
    for (Tier& tier : tiers_) {
      for (int i = 0; i < 4; ++i) {
        tier.low[i] = std::max(tier.low[i], (offset[i] - tier.reducedTolerance) * inverseStep);
        tier.high[i] = std::min(tier.high[i], (offset[i] + tier.reducedTolerance) * inverseStep);
      }
    }
  }

  bool provesFit(const AnimationKey& end) const {
    if (!usable_ || (end.flags & KEY_FLAG_HOLD) != 0) return false;
    if (rotation_ && !(quaternionDot(anchor_.value, end.value) >= LINEAR_ROTATION_DOT)) return false;
    const float span = end.time - anchor_.time;
    if (!(span >= MIN_STEP) || !std::isfinite(1.0f / span) || latest_ > end.time) return false;
    // The smallest margin that covers the end's values.
    double largest = 0;
    for (float v : end.value) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    const Tier* tier = nullptr;
    for (const Tier& candidate : tiers_) {
      if (largest <= 2.0 * candidate.scale) {
        tier = &candidate;
        break;
      }
    }
    if (tier == nullptr || !(tier->reducedTolerance > 0)) return false;
    const double step = static_cast<double>(end.time) - anchor_.time;
    for (int i = 0; i < 4; ++i) {
      const double slope = (static_cast<double>(end.value[i]) - anchor_.value[i]) / step;
      if (!(slope >= tier->low[i] && slope <= tier->high[i])) return false;
    }
    return true;
  }

 private:
  static constexpr double FLOAT_EPSILON = 1.0 / 16777216.0;  // 2^-24, half a float ulp at 1
  static constexpr double MARGIN_ULPS = 48.0;
  static constexpr double MIN_STEP = 1e-30;  // keeps the time arithmetic in normal floats
  static constexpr float LINEAR_ROTATION_DOT = 0.999f;  // interpolateRotation's linear weights from here
  // Ends far larger than the anchor need a wider margin: a few cones with
  // growing K cover segments that travel far from their anchor.
  static constexpr int NUM_TIERS = 4;
  static constexpr double TIER_GROWTH = 8.0;

  struct Tier {
    double scale = 0;  // K
    double reducedTolerance = 0;
    double low[4], high[4];
  };

  const AnimationKey& anchor_;
  bool rotation_;
  bool usable_ = false;
  float latest_ = -std::numeric_limits<float>::infinity();  // no point may lie beyond the end
  Tier tiers_[NUM_TIERS];
};

}  // namespace

void warnHalfTurnRotations(const Animation& animation, float tolerance) {
  for (size_t joint = 0; joint < animation.jointAnimations.size(); ++joint) {
    const std::vector<AnimationKey>& keys = animation.jointAnimations[joint].rotationKeys;
    for (size_t j = 1; j < keys.size(); ++j) {
      const float* p = keys[j - 1].value;
      const float* q = keys[j].value;
      const float dot = ((p[1] * q[1] + p[0] * q[0]) + p[2] * q[2]) + p[3] * q[3];
      if (tolerance > std::fabs(dot)) {
        outputMessage("Warning: consecutive rotation keys are 180 degrees apart (joint %d, keys %d & %d)\n",
                      static_cast<int>(joint), static_cast<int>(j - 1), static_cast<int>(j));
        return;
      }
    }
  }
}

TrackTolerances uniformTolerances(const Animation& animation, float tolerance) {
  TrackTolerances tolerances;
  for (TrackKind kind : JOINT_TRACK_KINDS) tolerances[kind].assign(animation.jointAnimations.size(), tolerance);
  tolerances[TrackKind::User].assign(animation.userChannelAnimations.size(), tolerance);
  return tolerances;
}

void removeBindPoseTracks(Animation& animation, const Skeleton& skeleton, float tolerance) {
  removeBindPoseTracks(animation, skeleton, uniformTolerances(animation, tolerance));
}

void removeBindPoseTracks(Animation& animation, const Skeleton& skeleton, const TrackTolerances& tolerances) {
  const size_t numJoints = std::min(animation.jointAnimations.size(), skeleton.basePose.size());
  const auto& rotation = tolerances[TrackKind::Rotation];
  const auto& translation = tolerances[TrackKind::Translation];
  const auto& scale = tolerances[TrackKind::Scale];
  for (size_t i = 0; i < numJoints; ++i) {
    JointAnimation& joint = animation.jointAnimations[i];
    const JointTransform& pose = skeleton.basePose[i];
    if (i < rotation.size()) emptyIfWithin(joint.rotationKeys, pose.rotation, rotation[i], rotationError);
    if (i < translation.size()) emptyIfWithin(joint.translationKeys, pose.translation, translation[i], vectorError);
    if (i < scale.size()) emptyIfWithin(joint.scaleKeys, pose.scale, scale[i], vectorError);
  }
  const float zero[4] = {0, 0, 0, 0};
  const auto& user = tolerances[TrackKind::User];
  for (size_t c = 0; c < animation.userChannelAnimations.size() && c < user.size(); ++c)
    emptyIfWithin(animation.userChannelAnimations[c].keys, zero, user[c], vectorError);
}

void collapseConstantTracks(Animation& animation, float tolerance) {
  collapseConstantTracks(animation, uniformTolerances(animation, tolerance));
}

void collapseConstantTracks(Animation& animation, const TrackTolerances& tolerances) {
  const auto& rotation = tolerances[TrackKind::Rotation];
  const auto& translation = tolerances[TrackKind::Translation];
  const auto& scale = tolerances[TrackKind::Scale];
  for (size_t i = 0; i < animation.jointAnimations.size(); ++i) {
    JointAnimation& joint = animation.jointAnimations[i];
    if (i < rotation.size()) collapseIfConstant(joint.rotationKeys, rotation[i], rotationError);
    if (i < translation.size()) collapseIfConstant(joint.translationKeys, translation[i], vectorError);
    if (i < scale.size()) collapseIfConstant(joint.scaleKeys, scale[i], vectorError);
  }
  const auto& user = tolerances[TrackKind::User];
  for (size_t c = 0; c < animation.userChannelAnimations.size() && c < user.size(); ++c)
    collapseIfConstant(animation.userChannelAnimations[c].keys, user[c], vectorError);
}

bool isLightTrack(float weight) { return weight < MIN_TRACK_WEIGHT; }

void removeLightTracks(Animation& animation) {
  for (JointAnimation& joint : animation.jointAnimations) {
    if (isLightTrack(joint.weight)) {
      joint.rotationKeys.clear();
      joint.translationKeys.clear();
      joint.scaleKeys.clear();
    }
  }
  for (UserChannelAnimation& channel : animation.userChannelAnimations) {
    if (isLightTrack(channel.weight)) channel.keys.clear();
  }
}

void reduceKeyList(std::vector<AnimationKey>& keys, float tolerance, bool rotation) {
  const size_t n = keys.size();
  if (n == 0) return;
  const auto interpolate = rotation ? interpolateRotation : interpolateLinear;
  const ErrorMeasure error = rotation ? rotationError : vectorError;

  // The midpoint between two neighbours does not depend on the segment tried.
  std::vector<Value4> midpoints(n - 1);
  for (size_t r = 0; r + 1 < n; ++r) interpolate(keys[r + 1], keys[r], 0.5f, midpoints[r].data());
  const auto midpointTime = [&](size_t r) { return (keys[r].time + keys[r + 1].time) * 0.5f; };

  std::vector<AnimationKey> kept{keys[0]};
  size_t anchor = 0;
  while (anchor + 1 < n) {
    if (anchor + 2 == n) {
      kept.push_back(keys[anchor + 1]);
      break;
    }
    // Candidate end e is tested against keys anchor .. e - 1 and their
    // midpoints; the proof learns each point once, as e grows. The anchor key
    // itself is reproduced exactly.
    SegmentProof proof(keys[anchor], tolerance, rotation);
    proof.add(midpointTime(anchor), midpoints[anchor].data());
    size_t end = anchor + 2;
    for (; end < n; ++end) {
      proof.add(keys[end - 1].time, keys[end - 1].value);
      proof.add(midpointTime(end - 1), midpoints[end - 1].data());
      if (rotation && tolerance > std::fabs(quaternionDot(keys[anchor].value, keys[end].value))) break;
      if (proof.provesFit(keys[end])) continue;
      if (!segmentFits(keys, midpoints, anchor, end, tolerance, rotation)) break;
    }
    kept.push_back(keys[end - 1]);
    anchor = end - 1;
  }

  bool constant = true;
  for (const AnimationKey& key : kept) {
    if (error(kept.front().value, key.value) > tolerance) {
      constant = false;
      break;
    }
  }
  if (constant) kept.resize(1);
  keys = std::move(kept);
}

void reduceKeyListBySearch(std::vector<AnimationKey>& keys, float tolerance, bool rotation) {
  const size_t n = keys.size();
  if (n == 0) return;
  const auto interpolate = rotation ? interpolateRotation : interpolateLinear;
  const ErrorMeasure error = rotation ? rotationError : vectorError;
  std::vector<Value4> midpoints(n - 1);
  for (size_t r = 0; r + 1 < n; ++r) interpolate(keys[r + 1], keys[r], 0.5f, midpoints[r].data());

  std::vector<AnimationKey> kept{keys[0]};
  size_t anchor = 0;
  while (anchor + 1 < n) {
    const auto fits = [&](size_t end) {
      if (rotation && tolerance > std::fabs(quaternionDot(keys[anchor].value, keys[end].value))) return false;
      return segmentFits(keys, midpoints, anchor, end, tolerance, rotation);
    };
    // The next key always fits; double the reach while it fits, then halve
    // the gap between the last end that fits and the first that does not.
    size_t good = anchor + 1;
    size_t bad = n;
    for (size_t step = 1; good + step < n; step *= 2) {
      if (!fits(good + step)) {
        bad = good + step;
        break;
      }
      good += step;
    }
    if (bad == n && good + 1 < n) {
      if (fits(n - 1))
        good = n - 1;
      else
        bad = n - 1;
    }
    while (bad < n && bad > good + 1) {
      const size_t middle = good + (bad - good) / 2;
      if (fits(middle))
        good = middle;
      else
        bad = middle;
    }
    kept.push_back(keys[good]);
    anchor = good;
  }

  bool constant = true;
  for (const AnimationKey& key : kept) {
    if (error(kept.front().value, key.value) > tolerance) {
      constant = false;
      break;
    }
  }
  if (constant) kept.resize(1);
  keys = std::move(kept);
}

void reduceKeysBySearch(Animation& animation, const TrackTolerances& tolerances) {
  const auto& rotation = tolerances[TrackKind::Rotation];
  const auto& translation = tolerances[TrackKind::Translation];
  const auto& scale = tolerances[TrackKind::Scale];
  for (size_t i = 0; i < animation.jointAnimations.size(); ++i) {
    JointAnimation& joint = animation.jointAnimations[i];
    if (i < rotation.size()) reduceKeyListBySearch(joint.rotationKeys, rotation[i], true);
    if (i < translation.size()) reduceKeyListBySearch(joint.translationKeys, translation[i], false);
    if (i < scale.size()) reduceKeyListBySearch(joint.scaleKeys, scale[i], false);
  }
  const auto& user = tolerances[TrackKind::User];
  for (size_t c = 0; c < animation.userChannelAnimations.size() && c < user.size(); ++c)
    reduceKeyListBySearch(animation.userChannelAnimations[c].keys, user[c], false);
}

void reduceKeys(Animation& animation, float tolerance) { reduceKeys(animation, uniformTolerances(animation, tolerance)); }

void reduceKeys(Animation& animation, const TrackTolerances& tolerances) {
  const auto& rotation = tolerances[TrackKind::Rotation];
  const auto& translation = tolerances[TrackKind::Translation];
  const auto& scale = tolerances[TrackKind::Scale];
  for (size_t i = 0; i < animation.jointAnimations.size(); ++i) {
    JointAnimation& joint = animation.jointAnimations[i];
    if (i < rotation.size()) reduceKeyList(joint.rotationKeys, rotation[i], true);
    if (i < translation.size()) reduceKeyList(joint.translationKeys, translation[i], false);
    if (i < scale.size()) reduceKeyList(joint.scaleKeys, scale[i], false);
  }
  const auto& user = tolerances[TrackKind::User];
  for (size_t c = 0; c < animation.userChannelAnimations.size() && c < user.size(); ++c)
    reduceKeyList(animation.userChannelAnimations[c].keys, user[c], false);
}

}  // namespace Zent::Tools
