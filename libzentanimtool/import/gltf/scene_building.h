#pragma once
// The node tree of a glTF scene in the document model: joints, intermediate
// nodes, static transforms, and one morph controller per mesh with targets.
#include <string>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "libzentanimtool/scene/document_content.h"

namespace Zent::Gltf {

struct GltfScene {
  Scene::DocumentContent content;
  std::vector<Scene::Node*> nodeOf;    // per glTF node; null when outside the scene
  std::vector<bool> inHierarchy;       // per glTF node: a joint or a node between joints
  std::vector<int> controllerOfMesh;     // per glTF mesh; -1 when it has no targets
  // Nodes of the joint hierarchy that had no name, with the one they got.
  std::vector<std::pair<size_t, std::string>> generatedNames;
};

// The scene: the default scene's trees (else the first scene's, else every
// tree), plus the trees of joints that lie outside them. Joints are the nodes
// of the skins that the scene's nodes use (of every skin when none is used;
// every node of the scene when the document has no skin). A joint or a node
// between joints without a name is named "node<index>" (made unique with
// "_<k>"). Throws GltfError for node indices out of range, a node with two
// parents, node cycles, and malformed or non-finite transforms.
GltfScene buildScene(const tinygltf::Model& model);

}  // namespace Zent::Gltf
