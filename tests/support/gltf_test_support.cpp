#include "support/gltf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "support/test_support.h"

namespace GltfTest {

std::string fixture(const std::string& name) { return std::string(ZENT_FIXTURE_DIR) + "/gltf/" + name; }

void load(const std::string& path, Zent::Scene::Document& document) {
  ASSERT_TRUE(Zent::Import::loadSceneDocument(path, document)) << document.lastError();
}

Zent::Scene::Node& nodeNamed(const Zent::Scene::Document& document, const std::string& name) {
  Zent::Scene::Node* found = nullptr;
  std::function<void(Zent::Scene::Node*)> visit = [&](Zent::Scene::Node* node) {
    if (node->name == name && !found) found = node;
    for (Zent::Scene::Node* child : node->children) visit(child);
  };
  visit(document.sceneRoot());
  if (!found) throw std::runtime_error("no node " + name);
  return *found;
}

namespace {
void evaluate(Zent::Scene::Node& node, float t) {
  for (auto& transform : node.transforms) {
    if (transform->animated) transform->animated->evaluate(t);
  }
}
}  // namespace

std::array<float, 3> translationAt(Zent::Scene::Node& node, float t) {
  evaluate(node, t);
  const std::vector<float>& v = node.transforms.at(0)->values;
  return {v[0], v[1], v[2]};
}

std::array<float, 4> rotationAt(Zent::Scene::Node& node, float t) {
  evaluate(node, t);
  const std::vector<float>& v = node.transforms.at(1)->values;
  return {v[0], v[1], v[2], v[3]};
}

double angleAboutZ(const std::array<float, 4>& q) { return 2.0 * std::atan2(q[2], q[3]) * 180.0 / M_PI; }

size_t CompiledClip::joint(const std::string& name) const {
  for (size_t j = 0; j < jointNames.size(); ++j) {
    if (jointNames[j] == name) return j;
  }
  throw std::runtime_error("no joint " + name);
}

Zent::Sampling::Pose CompiledClip::at(float time) const {
  Zent::Sampling::Pose pose;
  Zent::Sampling::samplePose(clip, skeleton, time, pose);
  return pose;
}

CompiledClip compileClip(const Zent::Source& document, const Zent::CompileSettings& settings,
                         const Zent::Source* base) {
  CompiledClip compiled;
  ZentTest::CapturedMessages messages;
  Zent::Tools::HashList hashes;
  compiled.jointNames =
      Zent::Pipeline::extractSkeleton(Zent::Pipeline::withClip(document, settings), {}, hashes).jointNames;
  Zent::CompileSettings skeletonSettings = settings;
  skeletonSettings.jointNames = true;
  const std::vector<uint8_t> skeletonBytes = Zent::Pipeline::compileSkeletonBytes(document, skeletonSettings, hashes);
  const Zent::Source bind = Zent::Source::memory(skeletonBytes.data(), skeletonBytes.size(), "skeleton");
  const std::vector<uint8_t> clipBytes =
      base ? Zent::Pipeline::compileAdditiveAnimationBytes(*base, document, bind, base == &document, settings, hashes)
                 .bytes
           : Zent::Pipeline::compileAnimationBytes(document, bind, settings, hashes).bytes;
  Zent::Sampling::SkeletonResult loadedSkeleton = Zent::Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  if (!loadedSkeleton.ok()) throw std::runtime_error(loadedSkeleton.error);
  Zent::Sampling::ClipResult loadedClip =
      Zent::Sampling::loadClip(clipBytes.data(), clipBytes.size(), loadedSkeleton.skeleton);
  if (!loadedClip.ok()) throw std::runtime_error(loadedClip.error);
  compiled.skeleton = std::move(loadedSkeleton.skeleton);
  compiled.clip = std::move(loadedClip.clip);
  compiled.errors = messages.err();
  return compiled;
}

}  // namespace GltfTest
