#include "support/gltf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "libzentanimtool/import/load_scene.h"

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

}  // namespace GltfTest
