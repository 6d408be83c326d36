// Model-space transforms of a local pose through the joint hierarchy.
//
// Every element is computed with the single-precision operations of the
// plain formulas, in their order: the normalised rotation's matrix elements,
// each times the joint's scale of its column and the (inverse parent scale)
// factor of its row; each model column as the parent's three axis columns
// weighted by the local column and summed left to right, plus the parent's
// translation for the fourth. The work is split in two passes: the local
// transforms of all joints (independent of each other; on x86-64 four joints
// at a time, one per SSE lane), then the products down the hierarchy (four
// rows at a time). Each lane does what the plain formula does for its
// element, so the results are the same bits on every path.
#include <cmath>

#include "zentanim/sampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Zent::Sampling {
namespace {

// What the local transform of one joint needs besides its pose: whether its
// parent's scale is compensated, and that parent.
struct JointLink {
  bool hasParent = false;
  bool compensate = false;
  size_t parent = 0;
};

JointLink linkOf(const Skeleton& skeleton, size_t j, size_t joints) {
  JointLink link;
  if (j >= skeleton.evaluationOrder.size()) return link;  // stands on its own
  const int32_t parent = j < skeleton.parents.size() ? skeleton.parents[j] : -1;
  link.hasParent = parent >= 0 && static_cast<size_t>(parent) < joints && static_cast<size_t>(parent) != j;
  link.compensate = link.hasParent && j < skeleton.scaleCompensate.size() && skeleton.scaleCompensate[j] != 0;
  link.parent = link.hasParent ? static_cast<size_t>(parent) : 0;
  return link;
}

// The factor of each row of a compensating joint: the inverse of the parent's
// scale, 0 for a zero scale (the axis collapses); 1 otherwise.
void rowFactors(const Pose& pose, const JointLink& link, float factor[3]) {
  for (int r = 0; r < 3; ++r) {
    factor[r] = 1.0f;
    if (!link.compensate) continue;
    const float s = pose.joints[link.parent].scale[r];
    factor[r] = s != 0.0f ? 1.0f / s : 0.0f;
  }
}

#if defined(__SSE2__)
__m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Local transforms of joints first .. first + count - 1 (count 1 to 4), one
// joint per lane.
// The normalised rotations (x, y, z, w by lane) of joints first ..
// first + count - 1 (count 1 to 4). Kept apart from the rest of the local
// transform: the square root and the division take long, and a loop of only
// this step keeps several groups of joints in flight.
struct Normalised {
  __m128 x, y, z, w;
};

Normalised normalisedRotations(const Pose& pose, size_t first, size_t count) {
  __m128 rotation[4];
  for (size_t k = 0; k < 4; ++k)
    rotation[k] = k < count ? _mm_loadu_ps(pose.joints[first + k].rotation.data()) : _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  _MM_TRANSPOSE4_PS(rotation[0], rotation[1], rotation[2], rotation[3]);
  const __m128 x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
  const __m128 length = _mm_sqrt_ps(
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w)));
  const __m128 positive = _mm_cmpgt_ps(length, _mm_setzero_ps());
  const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
  return {_mm_and_ps(positive, _mm_mul_ps(x, inverse)), _mm_and_ps(positive, _mm_mul_ps(y, inverse)),
          _mm_and_ps(positive, _mm_mul_ps(z, inverse)), select(positive, _mm_mul_ps(w, inverse), _mm_set1_ps(1.0f))};
}

void localMatrices(const Pose& pose, const JointLink* links, size_t first, size_t count, const Normalised& q,
                   Matrix4* out) {
  __m128 scale[4], factor[4];
  bool compensating = false;
  for (size_t k = 0; k < 4; ++k) {
    factor[k] = _mm_set1_ps(1.0f);
    if (k < count) {
      const JointPose& joint = pose.joints[first + k];
      scale[k] = _mm_loadu_ps(joint.scale.data());
      if (links[k].compensate) {
        alignas(16) float f[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        rowFactors(pose, links[k], f);
        factor[k] = _mm_load_ps(f);
        compensating = true;
      }
    } else {
      scale[k] = _mm_set1_ps(1.0f);
    }
  }
  _MM_TRANSPOSE4_PS(scale[0], scale[1], scale[2], scale[3]);
  // Rows of joints that do not compensate have the factor 1, which changes
  // no bit: without a compensating joint the product is left out.
  if (compensating) _MM_TRANSPOSE4_PS(factor[0], factor[1], factor[2], factor[3]);
  const __m128 x = q.x, y = q.y, z = q.z, w = q.w;
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  const __m128 xx = _mm_mul_ps(x, x), yy = _mm_mul_ps(y, y), zz = _mm_mul_ps(z, z);
  const __m128 xy = _mm_mul_ps(x, y), xz = _mm_mul_ps(x, z), yz = _mm_mul_ps(y, z);
  const __m128 xw = _mm_mul_ps(x, w), yw = _mm_mul_ps(y, w), zw = _mm_mul_ps(z, w);
  const __m128 rows012 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 one3 = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  // One column at a time: its three rows for the four joints, turned into
  // the column of each joint.
  auto storeColumn = [&](int c, __m128 r0, __m128 r1, __m128 r2) {
    r0 = _mm_mul_ps(r0, scale[c]);
    r1 = _mm_mul_ps(r1, scale[c]);
    r2 = _mm_mul_ps(r2, scale[c]);
    if (compensating) {
      r0 = _mm_mul_ps(r0, factor[0]);
      r1 = _mm_mul_ps(r1, factor[1]);
      r2 = _mm_mul_ps(r2, factor[2]);
    }
    __m128 r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 columns[4] = {r0, r1, r2, r3};
    for (size_t k = 0; k < count; ++k) _mm_storeu_ps(out[first + k].data() + c * 4, columns[k]);
  };
  storeColumn(0, _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(yy, zz))), _mm_mul_ps(two, _mm_add_ps(xy, zw)),
              _mm_mul_ps(two, _mm_sub_ps(xz, yw)));
  storeColumn(1, _mm_mul_ps(two, _mm_sub_ps(xy, zw)), _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(xx, zz))),
              _mm_mul_ps(two, _mm_add_ps(yz, xw)));
  storeColumn(2, _mm_mul_ps(two, _mm_add_ps(xz, yw)), _mm_mul_ps(two, _mm_sub_ps(yz, xw)),
              _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(xx, yy))));
  for (size_t k = 0; k < count; ++k) {
    const __m128 translation = _mm_loadu_ps(pose.joints[first + k].translation.data());
    _mm_storeu_ps(out[first + k].data() + 12, _mm_or_ps(_mm_and_ps(translation, rows012), one3));
  }
}

// m = parent * m for affine transforms (bottom row 0, 0, 0, 1).
void multiplyInPlace(const Matrix4& parent, Matrix4& m) {
  const __m128 a0 = _mm_loadu_ps(&parent[0]);
  const __m128 a1 = _mm_loadu_ps(&parent[4]);
  const __m128 a2 = _mm_loadu_ps(&parent[8]);
  const __m128 a3 = _mm_loadu_ps(&parent[12]);
  // Row 3 of the result is (0, 0, 0, 1) whatever the parent's row 3 holds.
  const __m128 rows012 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  auto column = [&](int c) {
    const __m128 b = _mm_loadu_ps(&m[c * 4]);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, _mm_shuffle_ps(b, b, 0x00)), _mm_mul_ps(a1, _mm_shuffle_ps(b, b, 0x55))),
                      _mm_mul_ps(a2, _mm_shuffle_ps(b, b, 0xAA)));
  };
  const __m128 c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  _mm_storeu_ps(&m[0], _mm_and_ps(c0, rows012));
  _mm_storeu_ps(&m[4], _mm_and_ps(c1, rows012));
  _mm_storeu_ps(&m[8], _mm_and_ps(c2, rows012));
  _mm_storeu_ps(&m[12], _mm_or_ps(_mm_and_ps(_mm_add_ps(c3, a3), rows012), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f)));
}
#else
// translation * rotation * scale, rows times their factors.
void localMatrix(const JointPose& joint, const float factor[3], Matrix4& m) {
  float x = joint.rotation[0], y = joint.rotation[1], z = joint.rotation[2], w = joint.rotation[3];
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length > 0.0f) {
    const float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
    z *= inverse;
    w *= inverse;
  } else {
    x = y = z = 0.0f;
    w = 1.0f;
  }
  const float rotation[3][3] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w)},
      {2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w)},
      {2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)},
  };
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) m[c * 4 + r] = rotation[r][c] * joint.scale[c] * factor[r];
    m[c * 4 + 3] = 0.0f;
  }
  m[12] = joint.translation[0];
  m[13] = joint.translation[1];
  m[14] = joint.translation[2];
  m[15] = 1.0f;
}

void multiplyInPlace(const Matrix4& a, Matrix4& m) {
  const Matrix4 b = m;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) {
      float sum = a[0 * 4 + r] * b[c * 4 + 0] + a[1 * 4 + r] * b[c * 4 + 1] + a[2 * 4 + r] * b[c * 4 + 2];
      if (c == 3) sum = sum + a[12 + r];
      m[c * 4 + r] = sum;
    }
    m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
  }
}
#endif

}  // namespace

void modelSpace(const Skeleton& skeleton, const Pose& pose, std::vector<Matrix4>& model) {
  const size_t joints = pose.joints.size();
  model.resize(joints);
  // Pass 1: every joint's local transform, in place.
#if defined(__SSE2__)
  const size_t flags = skeleton.scaleCompensate.size();
  constexpr size_t CHUNK = 64;  // joints whose rotations are normalised ahead
  Normalised normalised[CHUNK / 4];
  for (size_t chunk = 0; chunk < joints; chunk += CHUNK) {
    const size_t end = joints - chunk < CHUNK ? joints : chunk + CHUNK;
    for (size_t first = chunk; first < end; first += 4)
      normalised[(first - chunk) / 4] = normalisedRotations(pose, first, end - first < 4 ? end - first : 4);
    for (size_t first = chunk; first < end; first += 4) {
      const size_t count = end - first < 4 ? end - first : 4;
      JointLink links[4];
      for (size_t k = 0; k < count; ++k)
        if (first + k < flags && skeleton.scaleCompensate[first + k] != 0) links[k] = linkOf(skeleton, first + k, joints);
      localMatrices(pose, links, first, count, normalised[(first - chunk) / 4], model.data());
    }
  }
#else
  for (size_t j = 0; j < joints; ++j) {
    float factor[3];
    rowFactors(pose, linkOf(skeleton, j, joints), factor);
    localMatrix(pose.joints[j], factor, model[j]);
  }
#endif
  // Pass 2: down the hierarchy, each joint after its parent; roots and joints
  // the skeleton does not order keep their local transform.
  for (uint32_t j : skeleton.evaluationOrder) {
    if (j >= joints) continue;
    const JointLink link = linkOf(skeleton, j, joints);
    if (link.hasParent) multiplyInPlace(model[link.parent], model[j]);
  }
}

}  // namespace Zent::Sampling
