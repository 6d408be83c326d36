// The sampler on the real motion-capture take (31 joints x 2752 frames at
// 120 frames per second, compiled with the defaults): a pose at random times,
// the whole clip played frame by frame against decoding it with the
// decompiler's decoder, and the model-space pass.
//
// The take is read from ZENT_TAKE, else /tmp/cmu_01_01_full_matrix.dae
// (the shared corpus holds it as cmu_01_01_full_matrix.dae.xz).
#include <benchmark/benchmark.h>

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
