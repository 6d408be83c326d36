#pragma once
// Key reduction written the straightforward way: every candidate end of a
// segment is tested against every key back to the anchor, oldest first. The
// library's faster version must keep exactly the same keys.
#include <cmath>
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/encoding/key_math.h"

namespace ZentTest {

inline std::vector<Zent::Tools::AnimationKey> referenceReduceKeyList(const std::vector<Zent::Tools::AnimationKey>& keys,
                                                                     float tolerance, bool rotation) {
  using Zent::Tools::AnimationKey;
  const auto interpolate = rotation ? Zent::Tools::interpolateRotation : Zent::Tools::interpolateLinear;
  const auto error = rotation ? Zent::Tools::rotationError : Zent::Tools::vectorError;
  const auto dot = [](const float* p, const float* q) {
    return ((p[0] * q[0] + p[1] * q[1]) + p[2] * q[2]) + p[3] * q[3];
  };
  const size_t n = keys.size();
  if (n == 0) return {};
  const auto fails = [&](size_t a, size_t e) {
    if (rotation && tolerance > std::fabs(dot(keys[a].value, keys[e].value))) return true;
    const float inv = 1.0f / (keys[e].time - keys[a].time);
    for (size_t r = a; r < e; ++r) {
      float s1[4], m[4], s2[4];
      interpolate(keys[a], keys[e], (keys[r].time - keys[a].time) * inv, s1);
      if (error(s1, keys[r].value) > tolerance) return true;
      interpolate(keys[r + 1], keys[r], 0.5f, m);
      interpolate(keys[a], keys[e], ((keys[r].time + keys[r + 1].time) * 0.5f - keys[a].time) * inv, s2);
      if (error(s2, m) > tolerance) return true;
    }
    return false;
  };
  std::vector<AnimationKey> out{keys[0]};
  size_t a = 0;
  while (a != n - 1) {
    if (a + 1 == n - 1) {
      out.push_back(keys[a + 1]);
      break;
    }
    size_t e = a + 2;
    while (e < n && !fails(a, e)) ++e;
    out.push_back(keys[e - 1]);
    a = e - 1;
  }
  bool constant = true;
  for (const AnimationKey& key : out) constant = constant && !(error(out.front().value, key.value) > tolerance);
  if (constant) out.resize(1);
  return out;
}

}  // namespace ZentTest
