// Key reduction and frame-set building on a long motion-capture-sized clip:
// 31 joints x 2752 frames at 120 frames per second, smooth motion made of
// sums of sines, a moving root and a few scaled joints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "libzentanimtool/animation/frame_sets.h"
#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/skeleton.h"

using namespace Zent::Tools;

namespace {

constexpr uint32_t NUM_JOINTS = 31;
constexpr uint32_t NUM_FRAMES = 2752;
constexpr float PERIOD = 1.0f / 120.0f;
constexpr float TOLERANCE = 0.001f;

// A small deterministic generator, so that every run sees the same clip.
struct Random {
  uint32_t state;
  float uniform(float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
  }
};

struct Wave {
  float amplitude, frequency, phase;
  float at(float t) const { return amplitude * std::sin(6.2831853f * frequency * t + phase); }
};

// Rotation about x, then y, then z, angles in degrees.
void eulerToQuaternion(float rx, float ry, float rz, float q[4]) {
  const float toHalfRadians = 3.14159265f / 360.0f;
  const float cx = std::cos(rx * toHalfRadians), sx = std::sin(rx * toHalfRadians);
  const float cy = std::cos(ry * toHalfRadians), sy = std::sin(ry * toHalfRadians);
  const float cz = std::cos(rz * toHalfRadians), sz = std::sin(rz * toHalfRadians);
  q[0] = sx * cy * cz - cx * sy * sz;
  q[1] = cx * sy * cz + sx * cy * sz;
  q[2] = cx * cy * sz - sx * sy * cz;
  q[3] = cx * cy * cz + sx * sy * sz;
}

struct Clip {
  Skeleton skeleton;
  Animation sampled;   // one key per frame, as extracted
  Animation prepared;  // after bind-pose removal and constant detection
  Animation reduced;   // after key reduction
};

Clip makeClip() {
  Clip clip;
  Random random{12345};
  clip.skeleton.numJoints = NUM_JOINTS;
  clip.skeleton.basePose.resize(NUM_JOINTS);
  Animation& animation = clip.sampled;
  animation.samplePeriod = PERIOD;
  animation.numFrames = NUM_FRAMES;
  animation.endTime = static_cast<float>(NUM_FRAMES - 1) * PERIOD;
  animation.jointAnimations.resize(NUM_JOINTS);
  for (uint32_t j = 0; j < NUM_JOINTS; ++j) {
    JointAnimation& joint = animation.jointAnimations[j];
    joint.weight = 1.0f;
    float base[3];
    Wave waves[3][2];
    for (uint32_t axis = 0; axis < 3; ++axis) {
      base[axis] = random.uniform(-30.0f, 30.0f);
      for (Wave& wave : waves[axis]) {
        wave = {random.uniform(5.0f, 40.0f), random.uniform(0.2f, 2.0f), random.uniform(0.0f, 6.2831853f)};
      }
    }
    const float offset[3] = {random.uniform(-3.0f, 3.0f), random.uniform(1.0f, 10.0f), random.uniform(-3.0f, 3.0f)};
    const Wave scaleWave{random.uniform(0.05f, 0.2f), random.uniform(0.2f, 1.0f), random.uniform(0.0f, 6.2831853f)};
    const float rootSpeed = random.uniform(0.5f, 2.0f);
    for (uint32_t f = 0; f < NUM_FRAMES; ++f) {
      const float t = static_cast<float>(f) * PERIOD;
      float angles[3];
      for (uint32_t axis = 0; axis < 3; ++axis) angles[axis] = base[axis] + waves[axis][0].at(t) + waves[axis][1].at(t);
      AnimationKey rotation, translation, scale;
      rotation.time = translation.time = scale.time = t;
      eulerToQuaternion(angles[0], angles[1], angles[2], rotation.value);
      if (j == 0) {
        const float root[4] = {rootSpeed * t, 0.3f * std::sin(6.2831853f * 1.5f * t),
                               0.1f * std::cos(6.2831853f * 0.7f * t), 1.0f};
        std::copy(root, root + 4, translation.value);
      } else {
        const float fixed[4] = {offset[0], offset[1], offset[2], 1.0f};
        std::copy(fixed, fixed + 4, translation.value);
      }
      const float k = j % 7 == 3 ? 1.0f + scaleWave.at(t) : 1.0f;
      const float scaled[4] = {k, k, k, 1.0f};
      std::copy(scaled, scaled + 4, scale.value);
      joint.rotationKeys.push_back(rotation);
      joint.translationKeys.push_back(translation);
      joint.scaleKeys.push_back(scale);
    }
  }
  clip.prepared = clip.sampled;
  removeBindPoseTracks(clip.prepared, clip.skeleton, TOLERANCE);
  collapseConstantTracks(clip.prepared, TOLERANCE);
  clip.reduced = clip.prepared;
  reduceKeys(clip.reduced, TOLERANCE);
  return clip;
}

const Clip& clip() {
  static const Clip made = makeClip();
  return made;
}

void BM_PrepareTracks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Animation animation = clip().sampled;
    state.ResumeTiming();
    warnHalfTurnRotations(animation, TOLERANCE);
    removeBindPoseTracks(animation, clip().skeleton, TOLERANCE);
    collapseConstantTracks(animation, TOLERANCE);
    benchmark::DoNotOptimize(animation.jointAnimations.data());
  }
}
BENCHMARK(BM_PrepareTracks)->Unit(benchmark::kMillisecond);

void BM_ReduceKeys(benchmark::State& state) {
  size_t keysLeft = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Animation animation = clip().prepared;
    state.ResumeTiming();
    reduceKeys(animation, TOLERANCE);
    keysLeft = 0;
    for (const JointAnimation& joint : animation.jointAnimations) {
      keysLeft += joint.rotationKeys.size() + joint.translationKeys.size() + joint.scaleKeys.size();
    }
  }
  state.counters["keys_left"] = static_cast<double>(keysLeft);
}
BENCHMARK(BM_ReduceKeys)->Unit(benchmark::kMillisecond);

// The worst case of key reduction: one channel that moves uniformly over the
// whole clip, so that every segment is as long as the tolerance allows (a
// rotation turns slowly about one axis, a translation moves at constant speed).
// Argument: 1 for the rotation, 0 for the translation.
void BM_ReduceUniformChannel(benchmark::State& state) {
  const bool rotation = state.range(0) != 0;
  std::vector<AnimationKey> uniform(NUM_FRAMES);
  for (uint32_t f = 0; f < NUM_FRAMES; ++f) {
    const float t = static_cast<float>(f) * PERIOD;
    uniform[f].time = t;
    if (rotation) {
      const float half = 0.5f * 0.2f * t;  // 0.2 radians per second
      const float q[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
      std::copy(q, q + 4, uniform[f].value);
    } else {
      const float v[4] = {1.5f * t, 0.25f, 0.0f, 1.0f};
      std::copy(v, v + 4, uniform[f].value);
    }
  }
  size_t keysLeft = 0;
  for (auto _ : state) {
    std::vector<AnimationKey> keys = uniform;
    reduceKeyList(keys, TOLERANCE, rotation);
    keysLeft = keys.size();
  }
  state.counters["keys_left"] = static_cast<double>(keysLeft);
}
BENCHMARK(BM_ReduceUniformChannel)->ArgName("rotation")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A long nearly still channel, like the fingers of a motion-capture take: a
// wobble well inside the tolerance over 5504 frames, so that a segment may
// span the whole clip and every candidate end must be shown to fit.
// Argument: 1 for a rotation, 0 for a translation.
void BM_ReduceNearStillChannel(benchmark::State& state) {
  const bool rotation = state.range(0) != 0;
  constexpr uint32_t LONG_FRAMES = 2 * NUM_FRAMES;
  Random random{99};
  std::vector<AnimationKey> still(LONG_FRAMES);
  for (uint32_t f = 0; f < LONG_FRAMES; ++f) {
    still[f].time = static_cast<float>(f) * PERIOD * 0.5f;
    float v[4] = {0.1f + random.uniform(-1e-4f, 1e-4f), -0.2f + random.uniform(-1e-4f, 1e-4f), 0.05f, 0.97f};
    if (rotation) {
      const float scale = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      for (float& c : v) c *= scale;
    }
    std::copy(v, v + 4, still[f].value);
  }
  size_t keysLeft = 0;
  for (auto _ : state) {
    std::vector<AnimationKey> keys = still;
    reduceKeyList(keys, TOLERANCE, rotation);
    keysLeft = keys.size();
  }
  state.counters["keys_left"] = static_cast<double>(keysLeft);
}
BENCHMARK(BM_ReduceNearStillChannel)->ArgName("rotation")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arguments: whether keys are reduced; the evaluation buffer limit (0: none).
void BM_BuildFrameSets(benchmark::State& state) {
  const Animation& animation = state.range(0) != 0 ? clip().reduced : clip().sampled;
  CompressionInfo info;
  info.maxEvalBufferSize = static_cast<uint32_t>(state.range(1));
  const PackingSpecSet specs;
  size_t numFrameSets = 0;
  for (auto _ : state) {
    const std::vector<FrameSet> frameSets = buildFrameSets(animation, info, specs);
    numFrameSets = frameSets.size();
  }
  state.counters["frame_sets"] = static_cast<double>(numFrameSets);
}
BENCHMARK(BM_BuildFrameSets)
    ->ArgNames({"reduced", "limit"})
    ->Args({1, 0})
    ->Args({1, 8192})
    ->Args({0, 0})
    ->Args({0, 8192})
    ->Unit(benchmark::kMillisecond);

}  // namespace
