// Real exporter files (the shared developer sample with its ground truth):
// every file compiles with -skel and its joints match the scene; every
// animated file compiles with -anim on every platform, and raw, unoptimised
// output reproduces the exporter's sampled matrices and morph weights.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "support/test_support.h"

// The ground-truth reader of the COLLADA tests; compiled into this program
// as well.
#include "support/json_value.h"

namespace {

using ColladaTest::JsonValue;
using Zent::Tools::Animation;
using Zent::Tools::AnimationKey;
using Zent::Tools::JointTransform;
using Zent::Tools::Skeleton;
using ZentTest::readBytes;
using ZentTest::runCompiler;
using ZentTest::TempDir;

constexpr double TOLERANCE = 1e-5;
const char* const PLATFORMS[] = {"-pc", "-bex", "-kyte", "-vemba"};

std::string corpusFile(const std::string& name) { return ZentTest::sharedDir() + "/corpus/" + name; }

JsonValue truthOf(const std::string& name) {
  return ColladaTest::parseJson(ZentTest::readText(corpusFile(name + ".truth.json")));
}

// Row-major 4x4 (COLLADA text order) of rotation, translation and scale.
std::array<double, 16> composeRowMajor(const float q[4], const float t[4], const float s[4]) {
  double x = q[0], y = q[1], z = q[2], w = q[3];
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                    {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                    {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  std::array<double, 16> m{};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m[row * 4 + c] = r[row][c] * s[c];
    m[row * 4 + 3] = t[row];
  }
  m[15] = 1.0;
  return m;
}

double largestDifference(const std::array<double, 16>& m, const JsonValue& truth) {
  double largest = 0;
  for (size_t i = 0; i < 16; ++i) largest = std::max(largest, std::fabs(m[i] - truth[i].number));
  return largest;
}

Skeleton readSkeleton(const std::string& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  Skeleton skeleton;
  Zent::Tools::readSkeletonBinary(bytes.data(), bytes.size(), skeleton);
  return skeleton;
}

Animation decode(const std::string& path, const Skeleton& skeleton) {
  std::vector<uint8_t> bytes = readBytes(path);
  Zent::Tools::LoadedAnimation loaded;
  Zent::Tools::readAnimationBinary(bytes.data(), bytes.size(), skeleton, loaded);
  Animation animation;
  Zent::Tools::decodeAnimation(loaded, skeleton, animation);
  return animation;
}

struct CorpusCase {
  std::string file;  // without .dae
  std::string platform;
};

std::string caseName(const testing::TestParamInfo<CorpusCase>& info) {
  return info.param.file + "_" + info.param.platform.substr(1);
}

std::vector<CorpusCase> cases(const std::vector<std::string>& files) {
  std::vector<CorpusCase> all;
  for (const std::string& file : files)
    for (const char* platform : PLATFORMS) all.push_back({file, platform});
  return all;
}

const std::vector<std::string> ALL_FILES = {"fbx_huesitos_skeleton", "fbx_huesitos_matrix", "fbx_huesitos_decomposed",
                                            "morph_rig_matrix_weights_handmade"};
const std::vector<std::string> ANIMATED_FILES = {"fbx_huesitos_matrix", "fbx_huesitos_decomposed",
                                                 "morph_rig_matrix_weights_handmade"};

class CorpusSkeleton : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusSkeleton, JointsMatchTheScene) {
  ZENT_REQUIRE_SHARED();
  const CorpusCase& c = GetParam();
  JsonValue truth = truthOf(c.file);
  TempDir dir;
  ZentTest::RunResult run = runCompiler({c.platform, "-skel", corpusFile(c.file + ".dae"), dir.file("s.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  Skeleton skeleton = readSkeleton(dir.file("s.bin"));

  const JsonValue& joints = truth["joints"];
  ASSERT_EQ(skeleton.numJoints, joints.items.size());
  // At base pose time 0 every curve still holds its first key.
  bool animated = !truth["key_times"].items.empty();
  for (uint32_t j = 0; j < skeleton.numJoints; ++j) {
    const std::string& name = joints[j]["name"].text;
    SCOPED_TRACE(name);
    EXPECT_EQ(skeleton.jointNameHashes[j], Zent::Tools::nameHash(name));
    EXPECT_EQ(skeleton.parentIndices[j], static_cast<int32_t>(joints[j]["parent_index"].number));
    const JsonValue& expected = animated ? truth["matrices"][name][0] : truth["rest_matrices"][name];
    const JointTransform& pose = skeleton.basePose[j];
    EXPECT_LT(largestDifference(composeRowMajor(pose.rotation, pose.translation, pose.scale), expected), TOLERANCE);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSkeleton, testing::ValuesIn(cases(ALL_FILES)), caseName);

class CorpusAnimation : public testing::TestWithParam<CorpusCase> {};

// The value of a decoded list at sample k: no keys is the bind pose, one key
// stands for the whole clip.
const float* valueAt(const std::vector<AnimationKey>& keys, size_t k, const float* bindPose) {
  if (keys.empty()) return bindPose;
  return keys.size() == 1 ? keys[0].value : keys[k].value;
}

TEST_P(CorpusAnimation, RawKeysReproduceTheSampledMatrices) {
  ZENT_REQUIRE_SHARED();
  const CorpusCase& c = GetParam();
  JsonValue truth = truthOf(c.file);
  TempDir dir;
  std::vector<std::string> channelArgs;
  if (truth.has("morph_weights")) {
    std::string lines;
    for (const JsonValue& weight : truth["morph_weights"].items)
      lines += weight["controller_name"].text + "." + weight["target_geometry"].text + "\n";
    ZentTest::writeText(dir.file("channels.txt"), lines);
    channelArgs = {"-userchannels", dir.file("channels.txt")};
  }
  std::vector<std::string> skel = {c.platform, "-skel", corpusFile(c.file + ".dae"), dir.file("s.bin")};
  skel.insert(skel.end(), channelArgs.begin(), channelArgs.end());
  ZentTest::RunResult run = runCompiler(skel);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // Default compression compiles as well.
  run = runCompiler({c.platform, "-anim", corpusFile(c.file + ".dae"), dir.file("s.bin"), dir.file("packed.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  run = runCompiler({c.platform, "-raw", "-disableoptimization", "-optimizertolerance", "0", "-anim",
                     corpusFile(c.file + ".dae"), dir.file("s.bin"), dir.file("raw.bin")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  Skeleton skeleton = readSkeleton(dir.file("s.bin"));
  Animation animation = decode(dir.file("raw.bin"), skeleton);
  const std::vector<JsonValue>& keyTimes = truth["key_times"].items;
  const JsonValue& joints = truth["joints"];
  ASSERT_EQ(animation.jointAnimations.size(), joints.items.size());
  float firstTime = static_cast<float>(keyTimes[0].number);
  for (size_t j = 0; j < joints.items.size(); ++j) {
    const std::string& name = joints[j]["name"].text;
    SCOPED_TRACE(name);
    const Zent::Tools::JointAnimation& track = animation.jointAnimations[j];
    EXPECT_EQ(track.weight, 1.0f);
    for (const auto* keys : {&track.rotationKeys, &track.translationKeys, &track.scaleKeys}) {
      if (keys->size() > 1) {
        ASSERT_EQ(keys->size(), keyTimes.size());
        for (size_t k = 0; k < keyTimes.size(); ++k)
          EXPECT_NEAR((*keys)[k].time, static_cast<float>(keyTimes[k].number) - firstTime, TOLERANCE);
      }
    }
    const JointTransform& bind = skeleton.basePose[j];
    double largest = 0;
    for (size_t k = 0; k < keyTimes.size(); ++k) {
      std::array<double, 16> m = composeRowMajor(valueAt(track.rotationKeys, k, bind.rotation),
                                                 valueAt(track.translationKeys, k, bind.translation),
                                                 valueAt(track.scaleKeys, k, bind.scale));
      largest = std::max(largest, largestDifference(m, truth["matrices"][name][k]));
    }
    EXPECT_LT(largest, TOLERANCE);
  }

  if (truth.has("morph_weights")) {
    const std::vector<JsonValue>& weights = truth["morph_weights"].items;
    ASSERT_EQ(animation.userChannelAnimations.size(), weights.size());
    const float zero[4] = {0, 0, 0, 0};
    for (size_t c = 0; c < weights.size(); ++c) {
      SCOPED_TRACE(weights[c]["target_geometry"].text);
      const auto& keys = animation.userChannelAnimations[c].keys;
      EXPECT_EQ(animation.userChannelAnimations[c].weight, 1.0f);
      for (size_t k = 0; k < keyTimes.size(); ++k)
        EXPECT_NEAR(valueAt(keys, k, zero)[0], weights[c]["weights"][k].number, TOLERANCE) << "key " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusAnimation, testing::ValuesIn(cases(ANIMATED_FILES)), caseName);

}  // namespace
