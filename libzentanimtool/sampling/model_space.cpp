// Model-space transforms of a local pose through the joint hierarchy.
#include <cmath>

#include "zentanim/sampler.h"

namespace Zent::Sampling {
namespace {

// translation * rotation * scale, with the rows of the rotation-scale part
// divided by the parent's scale when the joint compensates it.
Matrix4 localMatrix(const JointPose& joint, const Float4* parentScale) {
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
  float rowFactor[3] = {1.0f, 1.0f, 1.0f};
  if (parentScale) {
    // A zero parent scale has no inverse; the axis then collapses.
    for (int r = 0; r < 3; ++r) rowFactor[r] = (*parentScale)[r] != 0.0f ? 1.0f / (*parentScale)[r] : 0.0f;
  }
  Matrix4 m{};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) m[c * 4 + r] = rotation[r][c] * joint.scale[c] * rowFactor[r];
  }
  m[12] = joint.translation[0];
  m[13] = joint.translation[1];
  m[14] = joint.translation[2];
  m[15] = 1.0f;
  return m;
}

// a * b for affine matrices (bottom row 0, 0, 0, 1).
Matrix4 multiplyAffine(const Matrix4& a, const Matrix4& b) {
  Matrix4 m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) {
      float sum = a[0 * 4 + r] * b[c * 4 + 0] + a[1 * 4 + r] * b[c * 4 + 1] + a[2 * 4 + r] * b[c * 4 + 2];
      if (c == 3) sum = sum + a[12 + r];
      m[c * 4 + r] = sum;
    }
  }
  m[15] = 1.0f;
  return m;
}

}  // namespace

void modelSpace(const Skeleton& skeleton, const Pose& pose, std::vector<Matrix4>& model) {
  const size_t joints = pose.joints.size();
  model.resize(joints);
  for (uint32_t j : skeleton.evaluationOrder) {
    if (j >= joints) continue;
    const int32_t parent = j < skeleton.parents.size() ? skeleton.parents[j] : -1;
    const bool hasParent = parent >= 0 && static_cast<size_t>(parent) < joints && static_cast<uint32_t>(parent) != j;
    const bool compensate = hasParent && j < skeleton.scaleCompensate.size() && skeleton.scaleCompensate[j] != 0;
    const Matrix4 local = localMatrix(pose.joints[j], compensate ? &pose.joints[parent].scale : nullptr);
    model[j] = hasParent ? multiplyAffine(model[parent], local) : local;
  }
  // Joints the skeleton does not order (a pose larger than the skeleton)
  // stand on their own.
  for (size_t j = skeleton.evaluationOrder.size(); j < joints; ++j) model[j] = localMatrix(pose.joints[j], nullptr);
}

}  // namespace Zent::Sampling
