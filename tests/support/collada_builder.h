#pragma once
// Builds small COLLADA documents for the tests, and finds things in loaded
// ones.
#include <string>
#include <vector>

#include "libzentanimtool/scene/document.h"

namespace ColladaTest {

using Zent::Scene::Document;
using Zent::Scene::Node;
using Zent::Scene::Transform;

// A COLLADA 1.4.1 document holding `libraries` and one visual scene "Scene"
// made of `sceneNodes`, instantiated by <scene>.
std::string colladaText(const std::string& libraries, const std::string& sceneNodes);

// <source id> with a float_array "<id>-array" read `stride` values at a time.
std::string floatSource(const std::string& id, const std::vector<float>& values, size_t stride = 1);
// The same from literal text, for numbers a float cannot print back.
std::string floatSourceText(const std::string& id, const std::string& numbers, size_t count, size_t stride = 1);
std::string nameSource(const std::string& id, const std::vector<std::string>& names);

struct SamplerKeys {
  std::vector<float> times = {};
  std::vector<float> values = {};
  size_t stride = 1;
  std::vector<std::string> interpolations = {};  // none: no INTERPOLATION input
  std::vector<float> inTangents = {};
  std::vector<float> outTangents = {};
  size_t tangentStride = 0;  // 0: no tangent inputs
};

// <animation id> holding the sources, "<id>-sampler" and a channel to `target`.
std::string animation(const std::string& id, const std::string& target, const SamplerKeys& sampler);

// Writes the text to a fresh temporary file and loads it; the file is removed.
bool loadText(Document& document, const std::string& text);

// First node of the tree (pre-order) with this name, or null.
Node* findNode(Node* root, const std::string& name);
// The node's transform with this sid, or null.
Transform* findTransform(Node* node, const std::string& sid);

}  // namespace ColladaTest
