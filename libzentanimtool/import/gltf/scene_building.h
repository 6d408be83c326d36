#pragma once
// The node tree of a glTF scene in the document model: joints, intermediate
// nodes, static transforms, and one morph controller per mesh with targets.
#include <vector>

#include <tiny_gltf.h>

#include "libzentanimtool/scene/document_content.h"

namespace Zent::Gltf {

struct GltfScene {
  Scene::DocumentContent content;
  std::vector<Scene::Node*> nodeOf;    // per glTF node; null when outside the scene
  std::vector<int> controllerOfMesh;     // per glTF mesh; -1 when it has no targets
};

// Throws GltfError for node indices out of range, a node with two parents,
// node cycles, malformed or non-finite transforms, and joints (or nodes
// between joints) without a name.
GltfScene buildScene(const tinygltf::Model& model);

}  // namespace Zent::Gltf
