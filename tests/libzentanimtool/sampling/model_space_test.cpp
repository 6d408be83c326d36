// The model-space pass gives the very bits of the plain formulas: each local
// transform as translation * rotation * scale (rotation normalised, a
// compensating joint's rows divided by its parent's scale), each model
// transform as the parent's times the local one, in single precision and
// operation order. The reference below is written out element by element.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zentanim/sampler.h"

namespace {

using Zent::Sampling::Float4;
using Zent::Sampling::JointPose;
using Zent::Sampling::Matrix4;
using Zent::Sampling::Pose;

Matrix4 referenceLocal(const JointPose& joint, const Float4* parentScale) {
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
  const float r[3][3] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * w), 2.0f * (x * z + y * w)},
      {2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * w)},
      {2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)},
  };
  float rowFactor[3] = {1.0f, 1.0f, 1.0f};
  if (parentScale)
    for (int i = 0; i < 3; ++i) rowFactor[i] = (*parentScale)[i] != 0.0f ? 1.0f / (*parentScale)[i] : 0.0f;
  Matrix4 m{};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * joint.scale[c] * rowFactor[row];
  m[12] = joint.translation[0];
  m[13] = joint.translation[1];
  m[14] = joint.translation[2];
  m[15] = 1.0f;
  return m;
}

Matrix4 referenceProduct(const Matrix4& a, const Matrix4& b) {
  Matrix4 m{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 3; ++row) {
      float sum = a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] + a[8 + row] * b[c * 4 + 2];
      if (c == 3) sum = sum + a[12 + row];
      m[c * 4 + row] = sum;
    }
  m[15] = 1.0f;
  return m;
}

// Each joint from its parent's, computed first (the parents form a tree).
const Matrix4& referenceJoint(const Zent::Sampling::Skeleton& skeleton, const Pose& pose, size_t j,
                              std::vector<Matrix4>& model, std::vector<bool>& done) {
  if (!done[j]) {
    const int32_t parent = skeleton.parents[j];
    const bool compensate = parent >= 0 && skeleton.scaleCompensate[j] != 0;
    const Matrix4 local = referenceLocal(pose.joints[j], compensate ? &pose.joints[parent].scale : nullptr);
    model[j] = parent >= 0 ? referenceProduct(referenceJoint(skeleton, pose, parent, model, done), local) : local;
    done[j] = true;
  }
  return model[j];
}

std::vector<Matrix4> referenceModel(const Zent::Sampling::Skeleton& skeleton, const Pose& pose) {
  std::vector<Matrix4> model(pose.joints.size());
  std::vector<bool> done(pose.joints.size(), false);
  for (size_t j = 0; j < pose.joints.size(); ++j) referenceJoint(skeleton, pose, j, model, done);
  return model;
}

TEST(SamplerModelSpace, SameBitsAsThePlainFormulas) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-1.5f, 1.5f);
  std::uniform_real_distribution<float> scale(0.2f, 3.0f);
  for (int trial = 0; trial < 54; ++trial) {
    // Up to 40 joints, then a few long skeletons.
    const size_t joints = trial < 50 ? 1 + trial % 40 : 60 + 37 * static_cast<size_t>(trial - 50);
    Zent::Sampling::Skeleton skeleton;
    Pose pose;
    pose.joints.resize(joints);
    // A random tree, its joints numbered in a random order (a parent's index
    // may be larger than its child's).
    std::vector<size_t> number(joints);
    for (size_t j = 0; j < joints; ++j) number[j] = j;
    std::shuffle(number.begin(), number.end(), random);
    skeleton.parents.assign(joints, -1);
    for (size_t j = 1; j < joints; ++j) skeleton.parents[number[j]] = static_cast<int32_t>(number[random() % j]);
    for (size_t j = 0; j < joints; ++j) {
      skeleton.scaleCompensate.push_back(static_cast<uint8_t>(random() % 2));
      JointPose& joint = pose.joints[j];
      // Unnormalised rotations, and now and then none at all or a zero scale.
      joint.rotation = {any(random), any(random), any(random), any(random)};
      if (random() % 17 == 0) joint.rotation = {0, 0, 0, 0};
      joint.translation = {any(random) * 20.0f, any(random), any(random), 1.0f};
      joint.scale = {scale(random), scale(random), random() % 13 == 0 ? 0.0f : scale(random), 1.0f};
    }
    skeleton.bindPose.resize(joints);
    Zent::Sampling::computeEvaluationOrder(skeleton);
    std::vector<Matrix4> model;
    Zent::Sampling::modelSpace(skeleton, pose, model);
    const std::vector<Matrix4> expected = referenceModel(skeleton, pose);
    ASSERT_EQ(model.size(), expected.size());
    for (size_t j = 0; j < joints; ++j)
      for (int e = 0; e < 16; ++e)
        ASSERT_EQ(std::bit_cast<uint32_t>(model[j][e]), std::bit_cast<uint32_t>(expected[j][e]))
            << "trial " << trial << " joint " << j << " element " << e;
  }
}

}  // namespace
