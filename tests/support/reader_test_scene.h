#pragma once
// The animation most reader and dump tests use: three joints and two user
// channels with constant and animated channels of every kind, two frame sets
// that share frame 3, and the keys it must decode to.
#include <cmath>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "support/animation_file_builder.h"

namespace ZentTest {

// Distinct values by id: unit quaternions with the largest component w > 0,
// vectors with w = 1, user values in component 0.
inline V4 sceneRotation(int id) {
  float x = 0.05f * static_cast<float>(id), y = -0.03f * static_cast<float>(id), z = 0.2f, w = 1.0f;
  float n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}
inline V4 sceneVector(int id) {
  float f = static_cast<float>(id);
  return {f, -0.5f * f, 0.25f + f, 1.0f};
}
inline V4 sceneUser(int id) { return {0.125f * static_cast<float>(id) - 1.0f, 0, 0, 0}; }

inline Zent::Tools::PackingSpec fullPrecisionSpec(int kind) {
  Zent::Tools::PackingSpec spec;
  if (kind == U) spec.components[1] = spec.components[2] = {0, 0, 0};
  return spec;
}

// rotationType for rotations, otherType for translations, scales and user channels.
inline TestAnimation sceneAnimation(uint32_t rotationType, uint32_t otherType, bool bigEndian) {
  TestAnimation a;
  a.bigEndian = bigEndian;
  a.numJoints = 3;
  a.numUserChannels = 2;
  a.numFrames = 6;
  a.duration = 5.0f / 30.0f;
  a.types = {rotationType, otherType, otherType, otherType};
  a.constantTables = {std::vector<uint16_t>{0}, {2}, {0}, {1}};
  a.animatedTables = {std::vector<uint16_t>{1, 2}, {0}, {1}, {0}};
  a.constants = {std::vector<V4>{sceneRotation(1)}, {sceneVector(2)}, {sceneVector(3)}, {sceneUser(4)}};
  for (int k = 0; k < 4; ++k) {
    a.constantSpecs[k] = fullPrecisionSpec(k);
    if (a.types[k] == Zent::Tools::COMPRESSION_TYPE_BITPACKED)
      a.animatedSpecs[k].assign(a.animatedTables[k].size(), fullPrecisionSpec(k));
  }
  // Rotation 10-19, translation 20-29, scale 30-39, user 40-49.
  TestFrameSet first;
  first.startFrame = 0;
  first.numIntraFrames = 3;
  first.initial = {std::vector<V4>{sceneRotation(10), sceneRotation(11)}, {sceneVector(20)}, {sceneVector(30)},
                   {sceneUser(40)}};
  // R joint 1: 101, R joint 2: 010, T joint 0: 111, S joint 1: 000, U channel 0: 100.
  first.keyBits = "101" "010" "111" "000" "100";
  first.intra = {std::vector<V4>{sceneRotation(12), sceneRotation(13), sceneRotation(14)},
                 {sceneVector(21), sceneVector(22), sceneVector(23)}, {}, {sceneUser(41)}};
  TestFrameSet second;
  second.startFrame = 3;
  second.numIntraFrames = 2;
  second.initial = {std::vector<V4>{sceneRotation(15), sceneRotation(16)}, {sceneVector(24)}, {sceneVector(31)},
                    {sceneUser(42)}};
  // R joint 1: 01, R joint 2: 00, T joint 0: 10, S joint 1: 11, U channel 0: 00.
  second.keyBits = "01" "00" "10" "11" "00";
  second.intra = {std::vector<V4>{sceneRotation(17)}, {sceneVector(25)}, {sceneVector(32), sceneVector(33)}, {}};
  a.frameSets = {first, second};
  return a;
}

inline Zent::Tools::Skeleton sceneSkeleton(uint32_t joints = 3, uint32_t users = 2) {
  Zent::Tools::Skeleton skeleton;
  skeleton.numJoints = joints;
  skeleton.parentIndices.assign(joints, -1);
  skeleton.basePose.resize(joints);
  skeleton.scaleCompensate.assign(joints, false);
  for (uint32_t j = 0; j < joints; ++j) skeleton.jointNameHashes.push_back(0x1000 + j);
  for (uint32_t u = 0; u < users; ++u) skeleton.userChannels.push_back({0x2000 + u, 0x3000 + u, 0, 0});
  skeleton.numUserChannels = users;
  return skeleton;
}

// One expected key: frame, value id, hold flag.
struct ExpectedKey {
  int frame;
  int id;
  bool hold = false;
};

struct ExpectedTrack {
  int kind;
  int channel;
  std::vector<ExpectedKey> keys;
};

inline std::vector<ExpectedTrack> sceneExpectedKeys() {
  return {
      {R, 0, {{0, 1}}},
      {R, 1, {{0, 10}, {1, 12}, {3, 13, true}, {3, 15}, {5, 17}}},
      {R, 2, {{0, 11}, {2, 14}, {3, 16}}},
      {T, 0, {{0, 20}, {1, 21}, {2, 22}, {3, 23, true}, {3, 24}, {4, 25}}},
      {T, 1, {}},
      {T, 2, {{0, 2}}},
      {S, 0, {{0, 3}}},
      {S, 1, {{0, 30}, {3, 31}, {4, 32}, {5, 33}}},
      {S, 2, {}},
      {U, 0, {{0, 40}, {1, 41}, {3, 42}}},
      {U, 1, {{0, 4}}},
  };
}

inline V4 sceneValue(int kind, int id) {
  return kind == R ? sceneRotation(id) : kind == U ? sceneUser(id) : sceneVector(id);
}

}  // namespace ZentTest
