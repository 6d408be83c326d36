// Matrices of scene transforms and their products, in float. Matrices are
// stored by columns (element [column * 4 + row]) and act on column vectors.
#include <cmath>

#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Scene {
namespace {

constexpr float DEGREES_TO_RADIANS = static_cast<float>(3.14159265358979323846 / 180.0);

struct Vector3 {
  float x, y, z;
};

Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 operator*(float k, Vector3 v) { return {k * v.x, k * v.y, k * v.z}; }
float dot(Vector3 a, Vector3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Unit vector; a zero vector stays zero.
Vector3 normalized(Vector3 v) {
  float length = std::sqrt(dot(v, v));
  if (!(length > 0.0f)) return v;
  return {v.x / length, v.y / length, v.z / length};
}

Vector3 vectorAt(const std::vector<float>& values, size_t first) {
  return {values[first], values[first + 1], values[first + 2]};
}

Matrix4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 result{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      result[column * 4 + row] = ((a[0 * 4 + row] * b[column * 4 + 0] + a[1 * 4 + row] * b[column * 4 + 1]) +
                                  a[2 * 4 + row] * b[column * 4 + 2]) +
                                 a[3 * 4 + row] * b[column * 4 + 3];
    }
  }
  return result;
}

// <matrix>: 16 values row by row.
Matrix4 matrixFromRows(const std::vector<float>& v) {
  Matrix4 m{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) m[column * 4 + row] = v[row * 4 + column];
  }
  return m;
}

// <rotate>: axis x y z, angle in degrees, right-handed. The axis is made unit
// length; a zero axis rotates nothing. The diagonal is written as
// a² + (1 - a²)·cos so that principal axes keep an exact 1.
Matrix4 rotation(const std::vector<float>& v) {
  Vector3 axis = vectorAt(v, 0);
  if (!(dot(axis, axis) > 0.0f)) return identity();
  axis = normalized(axis);
  float radians = v[3] * DEGREES_TO_RADIANS;
  float s, c;
  Tools::sinCosFloat(radians, s, c);
  float t = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  Matrix4 m = identity();
  m[0] = x * x + (1.0f - x * x) * c;
  m[1] = x * y * t + z * s;
  m[2] = x * z * t - y * s;
  m[4] = x * y * t - z * s;
  m[5] = y * y + (1.0f - y * y) * c;
  m[6] = y * z * t + x * s;
  m[8] = x * z * t + y * s;
  m[9] = y * z * t - x * s;
  m[10] = z * z + (1.0f - z * z) * c;
  return m;
}

// <skew>: angle in degrees, then the axis that is turned (the "rotation axis")
// and the axis along which points slide (the "translation axis"), as in
// RenderMan's skew. Points slide along b in proportion to their distance
// along a's part perpendicular to b, so that a turns by the angle towards b.
// Parallel axes skew nothing.
Matrix4 skew(const std::vector<float>& v) {
  Vector3 a = normalized(vectorAt(v, 1));
  Vector3 b = normalized(vectorAt(v, 4));
  float cosBetween = dot(a, b);
  Vector3 across = a - cosBetween * b;
  float sinBetween = std::sqrt(dot(across, across));
  if (!(sinBetween > 0.0f)) return identity();
  across = (1.0f / sinBetween) * across;
  float between = Tools::atan2Float(sinBetween, cosBetween);
  float rest = between - v[0] * DEGREES_TO_RADIANS;
  float sinRest, cosRest;
  Tools::sinCosFloat(rest, sinRest, cosRest);
  float slide = cosRest / sinRest - cosBetween / sinBetween;
  Matrix4 m = identity();
  const float bv[3] = {b.x, b.y, b.z};
  const float av[3] = {across.x, across.y, across.z};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) m[column * 4 + row] += slide * bv[row] * av[column];
  }
  return m;
}

// <lookat>: eye, interest point, up. The node sits at the eye and looks down
// its -Z axis at the interest point, +Y towards up.
Matrix4 lookAt(const std::vector<float>& v) {
  Vector3 eye = vectorAt(v, 0);
  Vector3 forward = normalized(vectorAt(v, 3) - eye);
  Vector3 side = normalized(cross(forward, vectorAt(v, 6)));
  Vector3 up = cross(side, forward);
  return {side.x, side.y, side.z, 0, up.x, up.y, up.z, 0, -forward.x, -forward.y, -forward.z, 0, eye.x, eye.y, eye.z, 1};
}

// Quaternion x y z w; one that is not of unit length still gives a pure
// rotation (the factor 2 / |q|^2 instead of 2), and a zero one none at all.
Matrix4 quaternionRotation(const std::vector<float>& v) {
  float x = v[0], y = v[1], z = v[2], w = v[3];
  float lengthSquared = ((x * x + y * y) + z * z) + w * w;
  if (!(lengthSquared > 0.0f)) return identity();
  float s = 2.0f / lengthSquared;
  Matrix4 m = identity();
  m[0] = 1.0f - s * (y * y + z * z);
  m[1] = s * (x * y + z * w);
  m[2] = s * (x * z - y * w);
  m[4] = s * (x * y - z * w);
  m[5] = 1.0f - s * (x * x + z * z);
  m[6] = s * (y * z + x * w);
  m[8] = s * (x * z + y * w);
  m[9] = s * (y * z - x * w);
  m[10] = 1.0f - s * (x * x + y * y);
  return m;
}

}  // namespace

Matrix4 transformMatrix(const Transform& transform) {
  const std::vector<float>& v = transform.values;
  switch (transform.type) {
    case TransformType::Matrix:
      if (v.size() >= 16) return matrixFromRows(v);
      break;
    case TransformType::Translate:
      if (v.size() >= 3) {
        Matrix4 m = identity();
        m[12] = v[0];
        m[13] = v[1];
        m[14] = v[2];
        return m;
      }
      break;
    case TransformType::Rotate:
      if (v.size() >= 4) return rotation(v);
      break;
    case TransformType::Scale:
      if (v.size() >= 3) {
        Matrix4 m = identity();
        m[0] = v[0];
        m[5] = v[1];
        m[10] = v[2];
        return m;
      }
      break;
    case TransformType::Skew:
      if (v.size() >= 7) return skew(v);
      break;
    case TransformType::LookAt:
      if (v.size() >= 9) return lookAt(v);
      break;
    case TransformType::Quaternion:
      if (v.size() >= 4) return quaternionRotation(v);
      break;
  }
  return identity();  // too few values: only possible for hand-made transforms
}

Matrix4 Node::localMatrix() const {
  if (transforms.empty()) return identity();
  // Starting from the first matrix itself (not identity x T1) keeps a single
  // <matrix> bit-exact, signed zeros included.
  Matrix4 result = transformMatrix(*transforms.front());
  for (size_t i = 1; i < transforms.size(); ++i) result = multiply(result, transformMatrix(*transforms[i]));
  return result;
}

LocalMatrixSampler::LocalMatrixSampler(const Node& node) {
  size_t count = node.transforms.size();
  size_t leading = 0;
  while (leading < count && !node.transforms[leading]->animated) ++leading;
  if (leading > 0) {
    hasLeadingRun_ = true;
    leadingRun_ = transformMatrix(*node.transforms.front());
    for (size_t i = 1; i < leading; ++i) leadingRun_ = multiply(leadingRun_, transformMatrix(*node.transforms[i]));
  }
  for (size_t i = leading; i < count; ++i) {
    const Transform& transform = *node.transforms[i];
    factors_.push_back(transform.animated ? Factor{&transform, {}} : Factor{nullptr, transformMatrix(transform)});
  }
}

size_t LocalMatrixSampler::productsPerSample(const Node& node) {
  size_t leading = 0;
  while (leading < node.transforms.size() && !node.transforms[leading]->animated) ++leading;
  return node.transforms.size() - leading;
}

Matrix4 LocalMatrixSampler::matrix() const {
  if (!hasLeadingRun_ && factors_.empty()) return identity();
  auto factor = [](const Factor& f) { return f.animated ? transformMatrix(*f.animated) : f.fixed; };
  // The same products, in the same order, as Node::localMatrix.
  size_t next = 0;
  Matrix4 result = hasLeadingRun_ ? leadingRun_ : factor(factors_[next++]);
  for (; next < factors_.size(); ++next) result = multiply(result, factor(factors_[next]));
  return result;
}

bool segmentScaleCompensateValue(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  char first = text->front();
  return first != '0' && first != 'f' && first != 'F';
}

}  // namespace Zent::Scene
