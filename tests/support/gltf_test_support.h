#pragma once
// Loading the glTF fixtures and reading values off the loaded document.
#include <array>
#include <string>
#include <vector>

#include "libzentanimtool/scene/document.h"
#include "zentanim/compile.h"
#include "zentanim/sampler.h"

namespace GltfTest {

std::string fixture(const std::string& name);  // tests/fixtures/gltf/<name>

// Loads through the compiler's loader; fails the test when it cannot.
void load(const std::string& path, Zent::Scene::Document& document);

Zent::Scene::Node& nodeNamed(const Zent::Scene::Document& document, const std::string& name);

// The node's transform values after evaluating its animated transforms at t.
std::array<float, 3> translationAt(Zent::Scene::Node& node, float t);
std::array<float, 4> rotationAt(Zent::Scene::Node& node, float t);

// Angle about +Z (degrees) of a quaternion (0, 0, sin(a/2), cos(a/2)).
double angleAboutZ(const std::array<float, 4>& q);

// A document's skeleton and clip compiled in memory (the clip against that
// skeleton, or `base` given: the additive clip of the document on the base,
// self-additive when `base` is the document itself), loaded into the runtime
// sampler. Throws when a compile fails.
struct CompiledClip {
  std::vector<std::string> jointNames;
  Zent::Sampling::Skeleton skeleton;
  Zent::Sampling::Clip clip;
  std::string errors;  // what the compiles printed on standard error

  size_t joint(const std::string& name) const;
  Zent::Sampling::Pose at(float time) const;
};
CompiledClip compileClip(const Zent::Source& document, const Zent::CompileSettings& settings = {},
                         const Zent::Source* base = nullptr);

}  // namespace GltfTest
