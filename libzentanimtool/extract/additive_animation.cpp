#include "libzentanimtool/extract/additive_animation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/extract/relative_rotation.h"

namespace Zent::Extract {
namespace {

using Tools::AnimationKey;

void interpolate(const AnimationKey& a, const AnimationKey& b, float u, Interpolation interpolation, float out[4]) {
  if (interpolation == Interpolation::Rotation)
    Tools::interpolateRotation(a, b, u, out);
  else
    Tools::interpolateLinear(a, b, u, out);
}

void copyValue(const float from[4], float to[4]) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

// Index of the first track with the given hash, per hash.
template <typename Track, typename HashOf>
std::unordered_map<uint32_t, size_t> firstTrackByHash(const std::vector<Track>& tracks, HashOf hashOf) {
  std::unordered_map<uint32_t, size_t> index;
  for (size_t i = 0; i < tracks.size(); ++i) index.emplace(hashOf(tracks[i]), i);
  return index;
}

// The base value of one list at a base time: sampled when the base track has
// keys, otherwise the fallback (bind pose or zero).
void baseValue(const std::vector<AnimationKey>& keys, float time, float period, Interpolation interpolation,
               const float fallback[4], float out[4]) {
  if (keys.empty())
    copyValue(fallback, out);
  else
    sampleKeys(keys, time, period, interpolation, out);
}

// The time at which the base is read for a key of the animation: its own
// time, held at the base's end, or the first frame when self-additive.
struct BaseClock {
  bool selfAdditive;
  float baseEndTime;
  float operator()(float t) const {
    if (selfAdditive) return 0.0f;
    return t > baseEndTime ? baseEndTime : t;
  }
};

void subtractBase(std::vector<AnimationKey>& keys, const std::vector<AnimationKey>& baseKeys, float basePeriod,
                  const float fallback[4], const BaseClock& baseTimeOf) {
  for (AnimationKey& key : keys) {
    float b[4];
    baseValue(baseKeys, baseTimeOf(key.time), basePeriod, Interpolation::Linear, fallback, b);
    for (int i = 0; i < 4; ++i) key.value[i] = key.value[i] - b[i];
  }
}

// value / base per component. A zero base with a zero value is a ratio of 1
// (nothing changes); a zero base under a non-zero value has no finite ratio.
float scaleRatio(float base, float value, size_t joint, float time) {
  if (base == 0.0f && value == 0.0f) return 1.0f;
  float ratio = (1.0f / base) * value;
  if (!std::isfinite(ratio)) {
    Tools::errorMessage(
        "Error: the base scale of joint %zu at %g s is %g where the animation's is %g: no finite additive scale\n",
        joint, time, base, value);
    Tools::raiseError("animation(621)");
  }
  return ratio;
}

// True when the base keys keep one value from base time a up to (not
// including) b: no key between them changes it, and the key the span starts
// from holds or leads to an equal value.
bool baseHolds(const std::vector<AnimationKey>& keys, float a, float b) {
  constexpr float SAME_TIME = 0.0001f;
  if (keys.size() < 2 || !(b - a > SAME_TIME)) return true;
  if (b <= keys.front().time + SAME_TIME || a >= keys.back().time - SAME_TIME) return true;
  auto timeBefore = [](float time, const AnimationKey& key) { return time < key.time; };
  size_t k = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), a + SAME_TIME, timeBefore) - keys.begin());
  if (k == 0) return false;  // a lies before the first key while b does not
  --k;
  const AnimationKey& from = keys[k];
  for (size_t next = k + 1; next < keys.size(); ++next) {
    const bool sameValue = std::equal(from.value, from.value + 4, keys[next].value);
    const bool reachesEnd = keys[next].time >= b - SAME_TIME;
    if (reachesEnd) return sameValue || (keys[next - 1].flags & Tools::KEY_FLAG_HOLD) != 0;
    if (!sameValue) return false;
  }
  return true;
}

// A held key of the animation stays held in the additive only where the
// base holds too; otherwise their difference changes within the span.
void keepHoldsOverConstantBase(std::vector<AnimationKey>& keys, const std::vector<AnimationKey>& baseKeys,
                               const BaseClock& baseTimeOf) {
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    if ((keys[i].flags & Tools::KEY_FLAG_HOLD) == 0) continue;
    if (!baseHolds(baseKeys, baseTimeOf(keys[i].time), baseTimeOf(keys[i + 1].time))) {
      keys[i].flags &= ~Tools::KEY_FLAG_HOLD;
    }
  }
}

}  // namespace

void sampleKeys(const std::vector<Tools::AnimationKey>& keys, float t, float period, Interpolation interpolation,
                float out[4]) {
  if (keys.empty()) {
    Tools::errorMessage("Error: no keys to sample\n");
    Tools::raiseError("libzentanimtool_animation(1321)");
  }
  // Key lists are in ascending time as extracted.
  auto timeBefore = [](float time, const AnimationKey& key) { return time < key.time; };
  // i: the last key at or before half a period after t.
  float s = period * 0.5f + t;
  auto after = std::upper_bound(keys.begin(), keys.end(), s, timeBefore);
  if (after == keys.begin()) {
    copyValue(keys.front().value, out);
    return;
  }
  size_t i = static_cast<size_t>(after - keys.begin()) - 1;
  if (t < keys[i].time) {
    // A base keyed more coarsely than half its period can put t before K[i]:
    // interpolate in the segment that holds t rather than extrapolating
    // backwards; before the first key the first value holds.
    auto segmentEnd = std::upper_bound(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(i), t, timeBefore);
    if (segmentEnd == keys.begin()) {
      copyValue(keys.front().value, out);
      return;
    }
    i = static_cast<size_t>(segmentEnd - keys.begin()) - 1;
  } else if (i == keys.size() - 1) {
    copyValue(keys.back().value, out);
    return;
  }
  const AnimationKey& a = keys[i];
  const AnimationKey& b = keys[i + 1];
  interpolate(a, b, (t - a.time) / (b.time - a.time), interpolation, out);
}

Tools::Animation buildAdditiveAnimation(const Tools::Animation& base, const Tools::Animation& animation,
                                        const Tools::Skeleton& bindSkeleton, bool selfAdditive) {
  Tools::Animation additive = animation;
  const BaseClock baseTimeOf{selfAdditive, base.endTime};
  float basePeriod = base.samplePeriod;

  auto baseJoints = firstTrackByHash(base.jointAnimations, [](const auto& track) { return track.jointNameHash; });
  for (size_t i = 0; i < additive.jointAnimations.size(); ++i) {
    Tools::JointAnimation& track = additive.jointAnimations[i];
    auto found = baseJoints.find(track.jointNameHash);
    if (found == baseJoints.end()) {
      track.weight = 0.0f;
      continue;
    }
    const Tools::JointAnimation& baseTrack = base.jointAnimations[found->second];
    const Tools::JointTransform bindPose =
        i < bindSkeleton.basePose.size() ? bindSkeleton.basePose[i] : Tools::JointTransform{};
    keepHoldsOverConstantBase(track.rotationKeys, baseTrack.rotationKeys, baseTimeOf);
    keepHoldsOverConstantBase(track.translationKeys, baseTrack.translationKeys, baseTimeOf);
    keepHoldsOverConstantBase(track.scaleKeys, baseTrack.scaleKeys, baseTimeOf);

    for (AnimationKey& key : track.rotationKeys) {
      float b[4];
      baseValue(baseTrack.rotationKeys, baseTimeOf(key.time), basePeriod, Interpolation::Rotation, bindPose.rotation,
                b);
      float value[4];
      copyValue(key.value, value);
      relativeRotation(b, value, key.value);
    }
    subtractBase(track.translationKeys, baseTrack.translationKeys, basePeriod, bindPose.translation, baseTimeOf);
    for (AnimationKey& key : track.scaleKeys) {
      float b[4];
      baseValue(baseTrack.scaleKeys, baseTimeOf(key.time), basePeriod, Interpolation::Linear, bindPose.scale, b);
      for (int c = 0; c < 4; ++c) key.value[c] = scaleRatio(b[c], key.value[c], i, key.time);
    }
  }

  auto baseChannels =
      firstTrackByHash(base.userChannelAnimations, [](const auto& track) { return track.channelNameHash; });
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (Tools::UserChannelAnimation& track : additive.userChannelAnimations) {
    auto found = baseChannels.find(track.channelNameHash);
    if (found == baseChannels.end()) {
      track.weight = 0.0f;
      continue;
    }
    const std::vector<AnimationKey>& baseKeys = base.userChannelAnimations[found->second].keys;
    keepHoldsOverConstantBase(track.keys, baseKeys, baseTimeOf);
    subtractBase(track.keys, baseKeys, basePeriod, zero, baseTimeOf);
  }

  // The delta is taken relative to the base's. An animation without any
  // sample time has no delta of its own (its tracks are empty, so it adds
  // nothing to the base); the additive then carries no delta either, rather
  // than one computed from unset fields.
  additive.hasLocomotionDelta = base.hasLocomotionDelta && animation.hasLocomotionDelta;
  if (additive.hasLocomotionDelta) {
    relativeRotation(base.locomotionDeltaRotation, animation.locomotionDeltaRotation,
                     additive.locomotionDeltaRotation);
    for (int c = 0; c < 3; ++c)
      additive.locomotionDeltaTranslation[c] =
          animation.locomotionDeltaTranslation[c] - base.locomotionDeltaTranslation[c];
    additive.locomotionDeltaTranslation[3] = 0.0f;
  }
  return additive;
}

}  // namespace Zent::Extract
