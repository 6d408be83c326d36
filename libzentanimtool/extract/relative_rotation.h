#pragma once
// conj(b) (x) v: the rotation v relative to b (Hamilton product, terms in the
// order the results depend on for bit-identical output).
namespace Zent::Extract {

inline void relativeRotation(const float b[4], const float v[4], float out[4]) {
  float x = b[3] * v[0] - b[0] * v[3] - b[1] * v[2] + b[2] * v[1];
  float y = b[3] * v[1] - b[1] * v[3] - b[2] * v[0] + b[0] * v[2];
  float z = b[3] * v[2] - b[2] * v[3] - b[0] * v[1] + b[1] * v[0];
  float w = b[3] * v[3] + b[0] * v[0] + b[1] * v[1] + b[2] * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

}  // namespace Zent::Extract
