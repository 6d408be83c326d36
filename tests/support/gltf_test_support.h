#pragma once
// Loading the glTF fixtures and reading values off the loaded document.
#include <array>
#include <string>

#include "libzentanimtool/scene/document.h"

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

}  // namespace GltfTest
