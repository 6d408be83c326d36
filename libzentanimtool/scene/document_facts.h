#pragma once
// What an importer found out about a document beyond its scene: the tool
// that wrote it, the animations it holds (the scene carries the curves of
// one of them), and the files it read besides the document itself.
#include <cstddef>
#include <string>
#include <vector>

namespace Zent::Scene {

struct DocumentFacts {
  std::string format;    // "COLLADA 1.4.1", "glTF 2.0"
  std::string exporter;  // COLLADA asset/contributor/authoring_tool, glTF asset.generator; empty if unnamed
  // Every animation of the document in document order, by its name (empty
  // when it has none). A COLLADA document holds one: all of its curves.
  std::vector<std::string> animationNames;
  size_t loadedAnimation = 0;  // the one whose curves the scene holds (when there is one)
  // glTF: the channels of that animation, and how many of them the scene
  // takes (the others target paths, nodes or values the reader does not read).
  size_t channels = 0;
  size_t channelsRead = 0;
  std::vector<std::string> extensionsUsed;  // glTF extensionsUsed
  std::vector<std::string> externalFiles;   // files read besides the document (glTF buffers)
  std::string unitName;                     // COLLADA <unit name>, "meter" for glTF
  double unitMeters = 1.0;                  // COLLADA <unit meter>
};

}  // namespace Zent::Scene
