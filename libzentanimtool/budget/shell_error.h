#pragma once
// The object-space error of one joint: the largest distance between where
// two model-space transforms put the points at `shell` along each of the
// joint's three axes. The accuracy check and the error budget measure with it.
#include <cmath>

#include "zentanim/sampler.h"

namespace Zent::Budget {

// The three shell points of a model-space transform (x, y, z of each), in
// double precision.
struct ShellPoints {
  double p[3][3];
};

inline ShellPoints shellPoints(const Sampling::Matrix4& m, double shell) {
  ShellPoints points;
  for (int axis = 0; axis < 3; ++axis)
    for (int r = 0; r < 3; ++r)
      points.p[axis][r] = static_cast<double>(m[12 + r]) + shell * static_cast<double>(m[axis * 4 + r]);
  return points;
}

// The largest of the three distances; NaN wins.
inline double shellError(const ShellPoints& a, const ShellPoints& b) {
  double largest = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    double sum = 0.0;
    for (int r = 0; r < 3; ++r) sum += (a.p[axis][r] - b.p[axis][r]) * (a.p[axis][r] - b.p[axis][r]);
    const double d = std::sqrt(sum);
    if (!(d <= largest)) largest = d;
  }
  return largest;
}

inline double shellError(const Sampling::Matrix4& a, const Sampling::Matrix4& b, double shell) {
  return shellError(shellPoints(a, shell), shellPoints(b, shell));
}

}  // namespace Zent::Budget
