// The sampler on the real motion-capture take (31 joints x 2752 frames at
// 120 frames per second, compiled with the defaults): a pose at random times,
// the whole clip played frame by frame against decoding it with the
// decompiler's decoder, and the model-space pass (against the same pass
// written as plain formulas, run in the same process: on a busy machine the
// ratio says more than the time).
//
// The take is read from ZENT_TAKE, else /tmp/cmu_01_01_full_matrix.dae
// (the shared corpus holds it as cmu_01_01_full_matrix.dae.xz).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "zentanim/sampler.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"

namespace {

struct Take {
  std::vector<uint8_t> skeletonFile;
  std::vector<uint8_t> animationFile;
  Zent::Sampling::Skeleton skeleton;
  Zent::Sampling::Clip clip;
  std::string error;
};

// Compiled once per process, into a temporary folder.
const Take& take() {
  static const Take compiled = [] {
    Take t;
    const char* path = std::getenv("ZENT_TAKE");
    const std::string source = path ? path : "/tmp/cmu_01_01_full_matrix.dae";
    if (!std::filesystem::exists(source)) {
      t.error = "no take at " + source + " (set ZENT_TAKE)";
      return t;
    }
    const Zent::CompileSettings settings;  // -pc and the defaults
    Zent::Tools::HashList hashes;
    t.skeletonFile = Zent::Pipeline::compileSkeletonBytes(Zent::Source::file(source), settings, hashes);
    t.animationFile = Zent::Pipeline::compileAnimationBytes(
                          Zent::Source::file(source),
                          Zent::Source::memory(t.skeletonFile.data(), t.skeletonFile.size()), settings, hashes)
                          .bytes;
    Zent::Sampling::SkeletonResult skeleton = Zent::Sampling::loadSkeleton(t.skeletonFile.data(), t.skeletonFile.size());
    Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(t.animationFile.data(), t.animationFile.size(),
                                                               skeleton.skeleton);
    t.error = skeleton.error + clip.error;
    t.skeleton = std::move(skeleton.skeleton);
    t.clip = std::move(clip.clip);
    return t;
  }();
  return compiled;
}

void perJoint(benchmark::State& state, size_t jointsPerIteration) {
  state.counters["ns_per_joint"] = benchmark::Counter(
      static_cast<double>(jointsPerIteration), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_SamplePoseAtRandomTimes(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> anyTime(0.0f, t.clip.duration);
  std::vector<float> times(4096);
  for (float& time : times) time = anyTime(random);
  Zent::Sampling::Pose pose;
  size_t next = 0;
  for (auto _ : state) {
    Zent::Sampling::samplePose(t.clip, t.skeleton, times[next], pose);
    benchmark::DoNotOptimize(pose.joints.data());
    next = (next + 1) & (times.size() - 1);
  }
  perJoint(state, t.clip.rotations.size());
}
BENCHMARK(BM_SamplePoseAtRandomTimes);

void BM_ModelSpace(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  Zent::Sampling::Pose pose;
  Zent::Sampling::samplePose(t.clip, t.skeleton, t.clip.duration * 0.5f, pose);
  std::vector<Zent::Sampling::Matrix4> model;
  for (auto _ : state) {
    Zent::Sampling::modelSpace(t.skeleton, pose, model);
    benchmark::DoNotOptimize(model.data());
  }
  perJoint(state, t.clip.rotations.size());
}
BENCHMARK(BM_ModelSpace);

// The model-space pass written as the plain formulas, one element at a time
// (the sampler's pass gives the same bits): what the pass is measured against
// on the same machine in the same run.
Zent::Sampling::Matrix4 plainLocal(const Zent::Sampling::JointPose& joint, const Zent::Sampling::Float4* parentScale) {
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
  Zent::Sampling::Matrix4 m{};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * joint.scale[c] * rowFactor[row];
  m[12] = joint.translation[0];
  m[13] = joint.translation[1];
  m[14] = joint.translation[2];
  m[15] = 1.0f;
  return m;
}

void plainModelSpace(const Zent::Sampling::Skeleton& skeleton, const Zent::Sampling::Pose& pose,
                     std::vector<Zent::Sampling::Matrix4>& model) {
  model.resize(pose.joints.size());
  for (uint32_t j : skeleton.evaluationOrder) {
    const int32_t parent = skeleton.parents[j];
    const bool compensate = parent >= 0 && skeleton.scaleCompensate[j] != 0;
    const Zent::Sampling::Matrix4 local = plainLocal(pose.joints[j], compensate ? &pose.joints[parent].scale : nullptr);
    if (parent < 0) {
      model[j] = local;
      continue;
    }
    const Zent::Sampling::Matrix4& a = model[parent];
    Zent::Sampling::Matrix4& m = model[j];
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 3; ++row) {
        float sum = a[row] * local[c * 4] + a[4 + row] * local[c * 4 + 1] + a[8 + row] * local[c * 4 + 2];
        if (c == 3) sum = sum + a[12 + row];
        m[c * 4 + row] = sum;
      }
      m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
  }
}

void BM_ModelSpacePlainFormulas(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  Zent::Sampling::Pose pose;
  Zent::Sampling::samplePose(t.clip, t.skeleton, t.clip.duration * 0.5f, pose);
  std::vector<Zent::Sampling::Matrix4> model;
  for (auto _ : state) {
    plainModelSpace(t.skeleton, pose, model);
    benchmark::DoNotOptimize(model.data());
  }
  perJoint(state, t.clip.rotations.size());
}
BENCHMARK(BM_ModelSpacePlainFormulas);

// Every frame of the clip, in order, as a player would.
void BM_PlayWholeClip(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  Zent::Sampling::Pose pose;
  for (auto _ : state) {
    for (uint32_t f = 0; f < t.clip.numFrames; ++f) {
      Zent::Sampling::samplePose(t.clip, t.skeleton, Zent::Sampling::frameTime(t.clip, f), pose);
      benchmark::DoNotOptimize(pose.joints.data());
    }
  }
  perJoint(state, t.clip.rotations.size() * t.clip.numFrames);
}
BENCHMARK(BM_PlayWholeClip)->Unit(benchmark::kMillisecond);

// What playing the clip is compared with: the decompiler's reader and decoder.
void BM_DecodeWholeClip(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  Zent::Tools::Skeleton skeleton;
  Zent::Tools::readSkeletonBinary(t.skeletonFile.data(), t.skeletonFile.size(), skeleton);
  for (auto _ : state) {
    Zent::Tools::LoadedAnimation loaded;
    Zent::Tools::readAnimationBinary(t.animationFile.data(), t.animationFile.size(), skeleton, loaded);
    Zent::Tools::Animation animation;
    Zent::Tools::decodeAnimation(loaded, skeleton, animation);
    benchmark::DoNotOptimize(animation.jointAnimations.data());
  }
}
BENCHMARK(BM_DecodeWholeClip)->Unit(benchmark::kMillisecond);

// Loading for sampling: reading, decoding and preparing the tracks.
void BM_LoadClip(benchmark::State& state) {
  const Take& t = take();
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  for (auto _ : state) {
    Zent::Sampling::ClipResult clip =
        Zent::Sampling::loadClip(t.animationFile.data(), t.animationFile.size(), t.skeleton);
    benchmark::DoNotOptimize(clip.clip.rotations.data());
  }
}
BENCHMARK(BM_LoadClip)->Unit(benchmark::kMillisecond);

}  // namespace
