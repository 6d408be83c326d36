#pragma once
// What an importer found out about a document beyond its scene: the tool
// that wrote it and the clips it holds (the scene carries the curves of the
// chosen one).
#include <cstddef>
#include <string>
#include <vector>

namespace Zent::Scene {

struct DocumentFacts {
  std::string format;    // "COLLADA 1.4.1", "glTF 2.0"
  std::string exporter;  // COLLADA asset/contributor/authoring_tool, glTF asset.generator; empty if unnamed
  // The clips a caller can choose, in document order, by name (empty when
  // unnamed): glTF animations, COLLADA <animation_clip>s (the name, else the
  // id).
  std::vector<std::string> animationNames;
  // Which of them the scene holds: one, several compiled together (glTF
  // animations that animate different values), or none in particular
  // (nothing to choose from, or every channel of a COLLADA document).
  std::vector<size_t> clipAnimations;
  std::vector<std::string> extensionsUsed;  // glTF extensionsUsed
};

}  // namespace Zent::Scene
