#include "libzentanimtool/encoding/key_math.h"

#include <cmath>

#include "libzentanimtool/core/float_math.h"

namespace Zent::Tools {

namespace {

// The hold rules shared by both interpolations; true when out was filled.
bool holdValue(const AnimationKey& a, const AnimationKey& b, float u, float out[4]) {
  const AnimationKey* held = nullptr;
  if ((a.flags & KEY_FLAG_HOLD) != 0 && u < 1.0f) {
    held = &a;
  } else if ((b.flags & KEY_FLAG_HOLD) != 0 && u >= 1.0f) {
    held = &b;
  }
  if (held == nullptr) {
    return false;
  }
  for (int i = 0; i < 4; ++i) out[i] = held->value[i];
  return true;
}

}  // namespace

float rotationError(const float a[4], const float b[4]) {
  float difference = 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float d = std::fabs(a[i] - b[i]);
    const float s = std::fabs(a[i] + b[i]);
    if (d > difference) difference = d;
    if (s > sum) sum = s;
  }
  // The sum is small when b is close to -a, the same rotation.
  return sum > difference ? difference : sum;
}

float vectorError(const float a[4], const float b[4]) {
  float difference = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float d = std::fabs(a[i] - b[i]);
    if (d > difference) difference = d;
  }
  return difference;
}

void interpolateLinear(const AnimationKey& a, const AnimationKey& b, float u, float out[4]) {
  if (holdValue(a, b, u, out)) {
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = (b.value[i] - a.value[i]) * u + a.value[i];
}

void interpolateRotation(const AnimationKey& a, const AnimationKey& b, float u, float out[4]) {
  if (holdValue(a, b, u, out)) {
    return;
  }
  const float* p = a.value;
  const float* q = b.value;
  float from[4] = {p[0], p[1], p[2], p[3]};
  float d = ((p[0] * q[0] + p[1] * q[1]) + p[2] * q[2]) + p[3] * q[3];
  if (d < 0.0f) {
    // Take the shorter way round: -a is the same rotation as a.
    d = -d;
    for (float& c : from) c = -c;
  }
  float wa;
  float wb;
  if (d < 0.999f) {
    const float theta = acosFloat(d);
    const float inverseSin = 1.0f / sinFloat(theta);
    wa = sinFloat((1.0f - u) * theta) * inverseSin;
    wb = sinFloat(u * theta) * inverseSin;
  } else {
    // Nearly equal: linear weights avoid dividing by a tiny sine.
    wa = 1.0f - u;
    wb = u;
  }
  for (int i = 0; i < 4; ++i) out[i] = from[i] * wa + q[i] * wb;
}

}  // namespace Zent::Tools
