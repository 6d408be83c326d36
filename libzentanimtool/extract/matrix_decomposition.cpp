#include "libzentanimtool/extract/matrix_decomposition.h"

#include <cmath>

namespace Zent::Extract {
namespace {


struct Vector3 {
  float x, y, z;
};

float length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Divides by the length l of v only when it is large enough to mean a
// direction.
Vector3 normalize(const Vector3& v, float l) {
  if (l > 0.0001f) return {v.x / l, v.y / l, v.z / l};
  return v;
}

Vector3 normalize(const Vector3& v) { return normalize(v, length(v)); }

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 column(const Scene::Matrix4& m, int c) { return {m[c * 4 + 0], m[c * 4 + 1], m[c * 4 + 2]}; }

constexpr float DEGENERATE_LENGTH = 0.0001f;

bool degenerateLength(float l) { return !(l > DEGENERATE_LENGTH); }
bool degenerate(const Vector3& v) { return degenerateLength(length(v)); }

// The world axis least aligned with the unit vector a: never parallel to it.
Vector3 leastAlignedAxis(const Vector3& a) {
  float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  if (ax <= ay && ax <= az) return {1.0f, 0.0f, 0.0f};
  if (ay <= az) return {0.0f, 1.0f, 0.0f};
  return {0.0f, 0.0f, 1.0f};
}

// An orthonormal basis from the first two columns: shear and mirroring are
// dropped. A joint scaled to zero on an axis loses that column; the missing
// axis is then built from the others (X = Y x Z, Y = Z x X, Z = X x Y), so
// the basis stays a rotation. Matrices whose first column and X x c1 have a
// length are decomposed from X and c1 alone.
// lengthC0 is length(c0), which the caller has at hand.
void orthonormalBasis(const Vector3& c0, float lengthC0, const Vector3& c1, const Vector3& c2, Vector3& x, Vector3& y,
                      Vector3& z) {
  if (!degenerateLength(lengthC0)) {
    x = normalize(c0, lengthC0);
    Vector3 zRaw = cross(x, c1);
    const float lengthZRaw = length(zRaw);
    if (!degenerateLength(lengthZRaw)) {
      z = normalize(zRaw, lengthZRaw);
      y = normalize(cross(z, x));
      return;
    }
    Vector3 yRaw = cross(c2, x);
    if (degenerate(yRaw)) yRaw = cross(leastAlignedAxis(x), x);
    y = normalize(yRaw);
    z = normalize(cross(x, y));
    return;
  }
  Vector3 xRaw = cross(c1, c2);
  if (!degenerate(xRaw)) {
    x = normalize(xRaw);
    z = normalize(cross(x, c1));
    y = normalize(cross(z, x));
  } else if (!degenerate(c1)) {
    y = normalize(c1);
    x = normalize(cross(y, leastAlignedAxis(y)));
    z = normalize(cross(x, y));
  } else if (!degenerate(c2)) {
    z = normalize(c2);
    y = normalize(cross(z, leastAlignedAxis(z)));
    x = normalize(cross(y, z));
  } else {
    x = {1.0f, 0.0f, 0.0f};
    y = {0.0f, 1.0f, 0.0f};
    z = {0.0f, 0.0f, 1.0f};
  }
}

}  // namespace

Tools::JointTransform decomposeMatrix(const Scene::Matrix4& matrix) {
  Tools::JointTransform result;
  Vector3 c0 = column(matrix, 0);
  Vector3 c1 = column(matrix, 1);
  Vector3 c2 = column(matrix, 2);
  Vector3 c3 = column(matrix, 3);

  result.translation[0] = c3.x;
  result.translation[1] = c3.y;
  result.translation[2] = c3.z;
  result.translation[3] = 1.0f;
  result.scale[0] = length(c0);
  result.scale[1] = length(c1);
  result.scale[2] = length(c2);
  result.scale[3] = 1.0f;

  Vector3 axisX, axisY, axisZ;
  orthonormalBasis(c0, result.scale[0], c1, c2, axisX, axisY, axisZ);

  float xx = axisX.x, yx = axisX.y, zx = axisX.z;
  float xy = axisY.x, yy = axisY.y, zy = axisY.z;
  float xz = axisZ.x, yz = axisZ.y, zz = axisZ.z;

  // Branch-free choice of the largest quaternion component: the signs of
  // the diagonal are flipped so that one radicand serves all four cases.
  float trace = (xx + yy) + zz;
  bool negTrace = trace < 0.0f;
  bool zGreaterX = zz > xx;
  bool zGreaterY = zz > yy;
  bool yGreaterX = yy > xx;
  bool largestXorY = (!zGreaterX || !zGreaterY) && negTrace;
  bool largestYorZ = (yGreaterX || zGreaterX) && negTrace;
  bool largestZorX = (!yGreaterX || zGreaterY) && negTrace;
  if (largestXorY) {
    zz = -zz;
    xy = -xy;
  }
  if (largestYorZ) {
    xx = -xx;
    yz = -yz;
  }
  if (largestZorX) {
    yy = -yy;
    zx = -zx;
  }
  float radicand = ((xx + yy) + zz) + 1.0f;
  float s = 0.5f * (1.0f / std::sqrt(radicand));
  float q[4] = {(zy - yz) * s, (xz - zx) * s, (yx - xy) * s, radicand * s};
  if (largestXorY) {
    float tx = q[0], ty = q[1], tz = q[2], tw = q[3];
    q[0] = tw;
    q[1] = tz;
    q[2] = ty;
    q[3] = tx;
  }
  if (largestYorZ) {
    std::swap(q[0], q[1]);
    std::swap(q[2], q[3]);
  }
  for (int i = 0; i < 4; ++i) result.rotation[i] = q[i];
  return result;
}

}  // namespace Zent::Extract
