#include "libzentanimtool/extract/held_keys.h"

#include <functional>

namespace Zent::Extract {
namespace {

using Scene::Curve;
using Scene::Interpolation;
using Scene::TransformType;

// Sample times closer than this are one (as when key times are merged).
constexpr float SAME_TIME = 0.0001f;

bool curveHolds(const Curve& curve, float a, float b) {
  if (!curve.followedBetweenKeys) return false;
  const std::vector<float>& t = curve.times.list();
  if (t.empty() || curve.values.size() < t.size()) return false;
  // Before the first key and after the last the end values hold.
  if (a >= t.back() - SAME_TIME || b <= t.front() + SAME_TIME) return true;
  const float middle = 0.5f * (a + b);
  if (!(middle >= t.front())) return false;
  const size_t k = curve.segmentOf(middle, t.size());
  // [a, b) must lie in that one segment.
  if (t[k] > a + SAME_TIME || t[k + 1] < b - SAME_TIME) return false;
  return k < curve.interpolations.size() && curve.interpolations[k] == Interpolation::Step;
}

bool sameValue(const Tools::AnimationKey& a, const Tools::AnimationKey& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.value[i] != b.value[i]) return false;
  }
  return true;
}

void markList(std::vector<Tools::AnimationKey>& keys, const std::vector<float>& times,
              const std::function<bool(float, float)>& holds) {
  for (size_t i = 0; i + 1 < keys.size() && i + 1 < times.size(); ++i) {
    if (!sameValue(keys[i], keys[i + 1]) && holds(times[i], times[i + 1])) keys[i].flags |= Tools::KEY_FLAG_HOLD;
  }
}

// The sign of every component of an animated scale is the same at a and at
// b: the rotation split from the node's matrix then depends on its rotation
// alone.
bool scaleSignsAgree(const Scene::Transform& scale, float a, float b) {
  const Scene::AnimatedObject* object = scale.animated.get();
  for (size_t i = 0; i < scale.values.size(); ++i) {
    const Curve* curve = object ? object->curve(i) : nullptr;
    if (curve == nullptr) continue;
    const float at = curve->evaluate(a);
    const float before = curve->evaluate(b);
    if (!((at > 0.0f && before > 0.0f) || (at < 0.0f && before < 0.0f))) return false;
  }
  return true;
}

}  // namespace

bool holdsBetween(const Scene::AnimatedObject* object, float a, float b) {
  if (object == nullptr) return true;
  for (size_t v = 0; v < object->valueCount(); ++v) {
    const Curve* curve = object->curve(v);
    if (curve != nullptr && !curveHolds(*curve, a, b)) return false;
  }
  return true;
}

void markHeldKeys(const Scene::Node& node, const std::vector<float>& times, Tools::JointAnimation& track) {
  const auto& transforms = node.transforms;
  if (transforms.size() != 3 || transforms[0]->type != TransformType::Translate ||
      transforms[1]->type != TransformType::Quaternion || transforms[2]->type != TransformType::Scale) {
    return;
  }
  const Scene::Transform& translation = *transforms[0];
  const Scene::Transform& rotation = *transforms[1];
  const Scene::Transform& scale = *transforms[2];
  markList(track.translationKeys, times,
           [&](float a, float b) { return holdsBetween(translation.animated.get(), a, b); });
  markList(track.scaleKeys, times, [&](float a, float b) { return holdsBetween(scale.animated.get(), a, b); });
  markList(track.rotationKeys, times, [&](float a, float b) {
    return holdsBetween(rotation.animated.get(), a, b) &&
           (holdsBetween(scale.animated.get(), a, b) || scaleSignsAgree(scale, a, b));
  });
}

void markHeldKeys(const Scene::AnimatedObject& source, const std::vector<float>& times,
                  std::vector<Tools::AnimationKey>& keys) {
  markList(keys, times, [&](float a, float b) { return holdsBetween(&source, a, b); });
}

}  // namespace Zent::Extract
