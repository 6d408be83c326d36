// Four curves that together hold a quaternion rotation (glTF animation
// samplers on "rotation"). They share their key times and interpolation:
//   STEP     the key's quaternion
//   LINEAR   spherical linear interpolation along the shorter arc
//   HERMITE  each component as its curve gives it (cubic spline), then the
//            result scaled to unit length
// Before the first key and from the last key on the end values hold.
#include <algorithm>
#include <cmath>

#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Scene {
namespace {

using Quaternion = std::array<float, 4>;

float dot(const Quaternion& a, const Quaternion& b) { return ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3]; }

Quaternion normalized(Quaternion q) {
  float length = std::sqrt(dot(q, q));
  if (!(length > 0.0f)) return q;
  for (float& c : q) c /= length;
  return q;
}

Quaternion keyValue(const std::array<const Curve*, 4>& curves, size_t key) {
  return {curves[0]->values[key], curves[1]->values[key], curves[2]->values[key], curves[3]->values[key]};
}

Quaternion slerp(const Quaternion& a, Quaternion b, float u) {
  float cosAngle = dot(a, b);
  if (cosAngle < 0.0f) {
    cosAngle = -cosAngle;
    for (float& c : b) c = -c;
  }
  float wa = 1.0f - u;
  float wb = u;
  // Nearly equal rotations: the linear blend is as good and stays finite.
  if (cosAngle < 0.9995f) {
    float angle = Tools::acosFloat(cosAngle);
    float sinAngle = Tools::sinFloat(angle);
    wa = Tools::sinFloat((1.0f - u) * angle) / sinAngle;
    wb = Tools::sinFloat(u * angle) / sinAngle;
  }
  Quaternion result{};
  for (size_t i = 0; i < 4; ++i) result[i] = wa * a[i] + wb * b[i];
  return normalized(result);
}

}  // namespace

std::array<float, 4> evaluateQuaternionCurves(const std::array<const Curve*, 4>& curves, float t) {
  const Curve& first = *curves[0];
  size_t count = first.times.size();
  for (const Curve* curve : curves) count = std::min({count, curve->times.size(), curve->values.size()});
  if (count == 0) return {0.0f, 0.0f, 0.0f, 1.0f};
  if (!(t > first.times.front())) return keyValue(curves, 0);
  if (t >= first.times[count - 1]) return keyValue(curves, count - 1);
  // Key times never decrease, so the segment is the one upper_bound finds.
  const size_t k = first.segmentOf(t, count);
  if (t == first.times[k]) return keyValue(curves, k);
  Interpolation interpolation = k < first.interpolations.size() ? first.interpolations[k] : Interpolation::Linear;
  switch (interpolation) {
    case Interpolation::Step:
      return keyValue(curves, k);
    case Interpolation::Hermite:
    case Interpolation::Bezier:
      return normalized({curves[0]->evaluate(t), curves[1]->evaluate(t), curves[2]->evaluate(t), curves[3]->evaluate(t)});
    case Interpolation::Linear:
      break;
  }
  float u = (t - first.times[k]) / (first.times[k + 1] - first.times[k]);
  return slerp(keyValue(curves, k), keyValue(curves, k + 1), u);
}

}  // namespace Zent::Scene
