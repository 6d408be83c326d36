// Evaluation of animation curves and of the animated objects they drive.
//
// Segment k runs from key k to key k+1 and uses key k's interpolation:
//   LINEAR   v0 + (v1 - v0) * ((t - t0) / (t1 - t0))
//   STEP     v0
//   BEZIER   control points P0 = (t0, v0), P1 = outTangents[k],
//            P2 = inTangents[k+1], P3 = (t1, v1); s solves x(s) = t, the
//            value is y(s)
//   HERMITE  P(s) = h00 P0 + h10 T0 + h01 P1 + h11 T1 with the tangent
//            vectors T0 = outTangents[k], T1 = inTangents[k+1] (both
//            (time, value) per unit of s); s solves x(s) = t as for BEZIER
// Before the first key and from the last key on the end values hold; at a key
// time the key's value is returned exactly.
#include <algorithm>
#include <cmath>

#include "libzentanimtool/scene/document.h"

namespace Zent::Scene {
namespace {

using Point = std::array<float, 2>;

float bezier(float p0, float p1, float p2, float p3, float s) {
  float u = 1.0f - s;
  return ((u * u * u * p0 + 3.0f * u * u * s * p1) + 3.0f * u * s * s * p2) + s * s * s * p3;
}

float hermite(float p0, float t0, float p1, float t1, float s) {
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = (2.0f * s3 - 3.0f * s2) + 1.0f;
  float h10 = (s3 - 2.0f * s2) + s;
  float h01 = -2.0f * s3 + 3.0f * s2;
  float h11 = s3 - s2;
  return ((h00 * p0 + h10 * t0) + h01 * p1) + h11 * t1;
}

// The s in [0, 1] whose x(s) is nearest t, by bisection down to adjacent
// floats (x is taken to rise with s, as it does for any sane curve).
template <class X>
float solveParameter(X x, float t) {
  float low = 0.0f;
  float high = 1.0f;
  for (int i = 0; i < 64; ++i) {
    float middle = 0.5f * (low + high);
    if (middle <= low || middle >= high) break;
    float at = x(middle);
    if (at == t) return middle;
    if (at < t) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return std::fabs(x(low) - t) <= std::fabs(x(high) - t) ? low : high;
}

}  // namespace

KeyInterpolations::KeyInterpolations(std::vector<Interpolation> perKey) : count_(perKey.size()) {
  if (perKey.empty()) return;
  uniform_ = perKey.front();
  bool uniform = std::all_of(perKey.begin(), perKey.end(), [&](Interpolation i) { return i == uniform_; });
  if (!uniform) perKey_ = std::make_shared<const std::vector<Interpolation>>(std::move(perKey));
}

bool operator==(const KeyInterpolations& a, const std::vector<Interpolation>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < b.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

float Curve::evaluate(float t) const {
  const std::vector<float>& keyTimes = times.list();
  if (keyTimes.empty() || values.size() < keyTimes.size()) return 0.0f;
  // Also catches a NaN t.
  if (!(t >= keyTimes.front())) return values.front();
  if (t >= keyTimes.back()) return values.back();
  const size_t k = segmentOf(t, keyTimes.size());
  float t0 = keyTimes[k], t1 = keyTimes[k + 1];
  float v0 = values[k], v1 = values[k + 1];
  if (t == t0) return v0;

  Interpolation interpolation = k < interpolations.size() ? interpolations[k] : Interpolation::Linear;
  bool hasTangents = k + 1 < inTangents.size() && k + 1 < outTangents.size();
  if (!hasTangents && (interpolation == Interpolation::Bezier || interpolation == Interpolation::Hermite)) {
    interpolation = Interpolation::Linear;  // only for hand-made curves; loaded ones always have them
  }
  switch (interpolation) {
    case Interpolation::Step:
      return v0;
    case Interpolation::Linear:
      return v0 + (v1 - v0) * ((t - t0) / (t1 - t0));
    case Interpolation::Bezier: {
      const Point& p1 = outTangents[k];
      const Point& p2 = inTangents[k + 1];
      float s = solveParameter([&](float u) { return bezier(t0, p1[0], p2[0], t1, u); }, t);
      return bezier(v0, p1[1], p2[1], v1, s);
    }
    case Interpolation::Hermite: {
      const Point& m0 = outTangents[k];
      const Point& m1 = inTangents[k + 1];
      // Where time runs evenly through the segment (glTF CUBICSPLINE), the
      // parameter is the segment's elapsed fraction: taken from t - t0, it
      // keeps its precision late in a long clip, where solving x(s) = t among
      // absolute times would be off by a few units of t's last place.
      const float span = t1 - t0;
      float s = followedBetweenKeys && m0[0] == span && m1[0] == span
                    ? (t - t0) / span
                    : solveParameter([&](float u) { return hermite(t0, m0[0], t1, m1[0], u); }, t);
      return hermite(v0, m0[1], v1, m1[1], s);
    }
  }
  return v0;
}

size_t Curve::segmentOf(float t, size_t count) const {
  const std::vector<float>& keyTimes = times.list();
  auto contains = [&](size_t segment) {
    return segment + 1 < count && keyTimes[segment] <= t && t < keyTimes[segment + 1];
  };
  size_t k = segmentHint_;
  if (!contains(k)) {
    const auto end = keyTimes.begin() + static_cast<std::ptrdiff_t>(count);
    k = contains(k + 1) ? k + 1 : static_cast<size_t>(std::upper_bound(keyTimes.begin(), end, t) - keyTimes.begin()) - 1;
  }
  segmentHint_ = k;
  return k;
}

bool AnimatedObject::hasCurves() const {
  return std::any_of(curves_.begin(), curves_.end(), [](const Curve* curve) { return curve != nullptr; });
}

void AnimatedObject::evaluate(float t) {
  if (quaternion_ && curves_.size() == 4 && values_->size() >= 4 &&
      std::all_of(curves_.begin(), curves_.end(), [](const Curve* curve) { return curve != nullptr; })) {
    std::array<float, 4> q = evaluateQuaternionCurves({curves_[0], curves_[1], curves_[2], curves_[3]}, t);
    for (size_t i = 0; i < 4; ++i) (*values_)[i] = q[i];
    return;
  }
  for (size_t i = 0; i < curves_.size() && i < values_->size(); ++i) {
    if (curves_[i] != nullptr) (*values_)[i] = curves_[i]->evaluate(t);
  }
}

}  // namespace Zent::Scene
