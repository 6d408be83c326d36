#include "libzentanimtool/import/gltf/scene_building.h"

#include <cmath>
#include <functional>
#include <string>
#include <unordered_set>

#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

// Far beyond any skeleton, as for COLLADA: keeps the recursion of the scene
// building here and in the users of the tree within the stack.
constexpr size_t MAX_NODE_DEPTH = 1000;

std::string nodeName(size_t index) { return "nodes[" + std::to_string(index) + "]"; }

bool validIndex(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Parent of every node (-1 for roots); each child index is checked, a node
// listed under two parents and any cycle are refused.
std::vector<int> parentsOf(const tinygltf::Model& model) {
  size_t count = model.nodes.size();
  std::vector<int> parent(count, -1);
  for (size_t n = 0; n < count; ++n) {
    for (int child : model.nodes[n].children) {
      if (!validIndex(child, count)) throw GltfError(nodeName(n) + ": child " + std::to_string(child) + " does not exist");
      size_t c = static_cast<size_t>(child);
      if (c == n) throw GltfError(nodeName(n) + ": node cycle, the node is its own child");
      if (parent[c] >= 0) {
        throw GltfError(nodeName(c) + ": listed as a child of both " + nodeName(static_cast<size_t>(parent[c])) +
                        " and " + nodeName(n));
      }
      parent[c] = static_cast<int>(n);
    }
  }
  // With one parent per node a cycle is a chain of parents that comes back
  // to itself: walk up from each node, marking the walk.
  std::vector<size_t> walk(count, 0);  // 0: not seen; else the start node + 1
  std::vector<bool> done(count, false);
  for (size_t start = 0; start < count; ++start) {
    size_t n = start;
    while (!done[n]) {
      if (walk[n] == start + 1) throw GltfError(nodeName(n) + ": node cycle through its children");
      walk[n] = start + 1;
      if (parent[n] < 0) break;
      n = static_cast<size_t>(parent[n]);
    }
    for (n = start; !done[n];) {
      done[n] = true;
      if (parent[n] < 0) break;
      n = static_cast<size_t>(parent[n]);
    }
  }
  return parent;
}

std::vector<float> checkedFloats(const std::vector<double>& values, size_t index, const char* property) {
  std::vector<float> result;
  for (double value : values) {
    float f = static_cast<float>(value);
    if (!std::isfinite(f)) {
      throw GltfError(nodeName(index) + "." + property + ": " + std::to_string(value) + " is not a finite float");
    }
    result.push_back(f);
  }
  return result;
}

std::unique_ptr<Scene::Transform> transformOf(Scene::TransformType type, std::vector<float> values) {
  auto transform = std::make_unique<Scene::Transform>();
  transform->type = type;
  transform->values = std::move(values);
  return transform;
}

// A matrix node keeps its matrix (the model stores it row by row); any other
// node gets translation, rotation and scale in that order (T * R * S), with
// the defaults for what is absent, so that animation channels find them.
void addTransforms(const tinygltf::Node& source, size_t index, Scene::Node& node) {
  auto expectSize = [&](const std::vector<double>& values, size_t size, const char* property) {
    if (!values.empty() && values.size() != size) {
      throw GltfError(nodeName(index) + "." + property + ": " + std::to_string(values.size()) + " numbers, expected " +
                      std::to_string(size));
    }
  };
  expectSize(source.matrix, 16, "matrix");
  expectSize(source.translation, 3, "translation");
  expectSize(source.rotation, 4, "rotation");
  expectSize(source.scale, 3, "scale");
  if (!source.matrix.empty()) {
    std::vector<float> columns = checkedFloats(source.matrix, index, "matrix");
    std::vector<float> rows(16);
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) rows[row * 4 + column] = columns[column * 4 + row];
    }
    node.transforms.push_back(transformOf(Scene::TransformType::Matrix, rows));
    return;
  }
  auto valuesOr = [&](const std::vector<double>& values, std::vector<float> fallback, const char* property) {
    return values.empty() ? fallback : checkedFloats(values, index, property);
  };
  node.transforms.push_back(transformOf(Scene::TransformType::Translate, valuesOr(source.translation, {0, 0, 0}, "translation")));
  node.transforms.push_back(transformOf(Scene::TransformType::Quaternion, valuesOr(source.rotation, {0, 0, 0, 1}, "rotation")));
  node.transforms.push_back(transformOf(Scene::TransformType::Scale, valuesOr(source.scale, {1, 1, 1}, "scale")));
}

// The nodes of the chosen scene's tree roots: the default scene, else the
// first, else (no scenes at all) every node without a parent.
std::vector<int> sceneRoots(const tinygltf::Model& model, const std::vector<int>& parent) {
  std::vector<int> roots;
  if (model.scenes.empty()) {
    for (size_t n = 0; n < parent.size(); ++n) {
      if (parent[n] < 0) roots.push_back(static_cast<int>(n));
    }
    return roots;
  }
  int scene = model.defaultScene < 0 ? 0 : model.defaultScene;
  if (!validIndex(scene, model.scenes.size())) throw GltfError("scene: scenes[" + std::to_string(scene) + "] does not exist");
  std::string where = "scenes[" + std::to_string(scene) + "]";
  std::vector<bool> listed(model.nodes.size(), false);
  for (int n : model.scenes[static_cast<size_t>(scene)].nodes) {
    if (!validIndex(n, model.nodes.size())) throw GltfError(where + ": node " + std::to_string(n) + " does not exist");
    // Each listing would place the whole tree once more.
    if (listed[static_cast<size_t>(n)]) throw GltfError(where + ": node " + std::to_string(n) + " is listed twice");
    listed[static_cast<size_t>(n)] = true;
    if (parent[static_cast<size_t>(n)] >= 0) {
      throw GltfError(where + ": " + nodeName(static_cast<size_t>(n)) + " is a child of " +
                      nodeName(static_cast<size_t>(parent[static_cast<size_t>(n)])) + ", not a root");
    }
    roots.push_back(n);
  }
  return roots;
}

// The trees below the roots, walked without recursion before anything
// recurses through them; every node has one parent at most, so each is seen
// once.
void refuseDeepTrees(const tinygltf::Model& model, const std::vector<int>& roots) {
  std::vector<std::pair<int, size_t>> pending;  // node, depth (a root is 1)
  for (int root : roots) pending.emplace_back(root, 1);
  while (!pending.empty()) {
    const auto [n, depth] = pending.back();
    pending.pop_back();
    if (depth > MAX_NODE_DEPTH) {
      throw GltfError(nodeName(static_cast<size_t>(n)) + ": nodes nest deeper than " + std::to_string(MAX_NODE_DEPTH) +
                      " levels");
    }
    for (int child : model.nodes[static_cast<size_t>(n)].children) pending.emplace_back(child, depth + 1);
  }
}

// Joints: the nodes of every skin that a node of the scene uses, or of every
// skin when the scene uses none; in a document without skins, every node of
// the scene (node animation: a box, a vehicle and its wheels).
std::vector<bool> jointNodes(const tinygltf::Model& model, const std::vector<int>& roots) {
  if (model.skins.empty()) {
    std::vector<bool> joint(model.nodes.size(), false);
    std::vector<int> open(roots.rbegin(), roots.rend());
    while (!open.empty()) {
      size_t n = static_cast<size_t>(open.back());
      open.pop_back();
      joint[n] = true;
      const std::vector<int>& children = model.nodes[n].children;
      open.insert(open.end(), children.rbegin(), children.rend());
    }
    return joint;
  }
  std::vector<bool> used(model.skins.size(), false);
  bool anyUsed = false;
  std::function<void(int)> visit = [&](int n) {
    const tinygltf::Node& node = model.nodes[static_cast<size_t>(n)];
    if (node.skin >= 0) {
      if (!validIndex(node.skin, model.skins.size())) {
        throw GltfError(nodeName(static_cast<size_t>(n)) + ": skin " + std::to_string(node.skin) + " does not exist");
      }
      used[static_cast<size_t>(node.skin)] = true;
      anyUsed = true;
    }
    for (int child : node.children) visit(child);
  };
  for (int root : roots) visit(root);
  std::vector<bool> joint(model.nodes.size(), false);
  for (size_t s = 0; s < model.skins.size(); ++s) {
    if (anyUsed && !used[s]) continue;
    for (int n : model.skins[s].joints) {
      if (!validIndex(n, model.nodes.size())) {
        throw GltfError("skins[" + std::to_string(s) + "].joints: node " + std::to_string(n) + " does not exist");
      }
      joint[static_cast<size_t>(n)] = true;
    }
  }
  return joint;
}

// The roots of the trees that hold joints the scene's own trees do not
// (skins whose joints are not under the scene's nodes), in document order:
// they are part of the skeleton all the same.
std::vector<int> rootsOfOutsideJoints(const std::vector<int>& parent, const std::vector<int>& roots,
                                      const std::vector<bool>& joint) {
  std::vector<bool> inScene(parent.size(), false);
  for (int r : roots) inScene[static_cast<size_t>(r)] = true;
  // A node is in the scene when its topmost ancestor is a scene root.
  auto topOf = [&](size_t n) {
    while (parent[n] >= 0) n = static_cast<size_t>(parent[n]);
    return n;
  };
  std::vector<bool> added(parent.size(), false);
  for (size_t n = 0; n < parent.size(); ++n) {
    if (!joint[n]) continue;
    size_t top = topOf(n);
    if (!inScene[top]) added[top] = true;
  }
  std::vector<int> extra;
  for (size_t n = 0; n < added.size(); ++n) {
    if (added[n]) extra.push_back(static_cast<int>(n));
  }
  return extra;
}

// A name for a node of the joint hierarchy that has none: "node<index>",
// made unique among the document's names with a suffix "_<k>".
// `names` holds every name in use and receives the new one.
std::string generatedName(size_t index, std::unordered_set<std::string>& names) {
  std::string name = "node" + std::to_string(index);
  for (int k = 1; names.count(name); ++k) name = "node" + std::to_string(index) + "_" + std::to_string(k);
  names.insert(name);
  return name;
}

// One morph controller per mesh that has targets, named after the mesh; its
// targets are named from extras.targetNames, else by their index.
void addMorphControllers(const tinygltf::Model& model, GltfScene& scene) {
  scene.controllerOfMesh.assign(model.meshes.size(), -1);
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const tinygltf::Mesh& mesh = model.meshes[m];
    size_t targets = mesh.primitives.empty() ? 0 : mesh.primitives.front().targets.size();
    if (targets == 0) targets = mesh.weights.size();
    if (targets == 0) continue;
    Scene::Controller controller;
    controller.name = mesh.name.empty() ? "mesh" + std::to_string(m) : mesh.name;
    controller.id = controller.name;
    controller.isMorph = true;
    const tinygltf::Value* names = mesh.extras.Has("targetNames") ? &mesh.extras.Get("targetNames") : nullptr;
    for (size_t t = 0; t < targets; ++t) {
      auto geometry = std::make_unique<Scene::Geometry>();
      geometry->name = std::to_string(t);
      if (names && names->IsArray() && t < names->ArrayLen() && names->Get(static_cast<int>(t)).IsString()) {
        geometry->name = names->Get(static_cast<int>(t)).Get<std::string>();
      }
      geometry->id = geometry->name;
      Scene::MorphTarget target;
      target.geometryId = geometry->id;
      target.geometry = geometry.get();
      controller.morphTargets.push_back(target);
      scene.content.geometries.push_back(std::move(geometry));
    }
    scene.controllerOfMesh[m] = static_cast<int>(scene.content.controllers.size());
    scene.content.controllers.push_back(std::move(controller));
  }
}

}  // namespace

GltfScene buildScene(const tinygltf::Model& model) {
  GltfScene scene;
  std::vector<int> parent = parentsOf(model);
  std::vector<int> roots = sceneRoots(model, parent);
  refuseDeepTrees(model, roots);
  std::vector<bool> joint = jointNodes(model, roots);
  for (int extra : rootsOfOutsideJoints(parent, roots, joint)) roots.push_back(extra);
  scene.nodeOf.assign(model.nodes.size(), nullptr);
  scene.inHierarchy.assign(model.nodes.size(), false);
  std::unordered_set<std::string> names;  // in use, for generated names
  for (const tinygltf::Node& node : model.nodes) names.insert(node.name);

  auto& nodes = scene.content.nodes;
  nodes.push_back(std::make_unique<Scene::Node>());
  Scene::Node* root = nodes.back().get();
  root->name = "scene";
  scene.content.root = root;

  // Depth first in document order. Returns whether the node ends up in the
  // joint hierarchy (a joint, or a node between joints), which needs a name.
  // The recursion is as deep as the node tree.
  std::function<bool(int, Scene::Node&, bool)> build = [&](int index, Scene::Node& parentNode, bool jointAbove) {
    size_t n = static_cast<size_t>(index);
    const tinygltf::Node& source = model.nodes[n];
    nodes.push_back(std::make_unique<Scene::Node>());
    Scene::Node& node = *nodes.back();
    scene.nodeOf[n] = &node;
    node.id = nodeName(n);
    node.name = source.name;
    node.isJoint = joint[n];
    node.parents.push_back(&parentNode);
    parentNode.children.push_back(&node);
    addTransforms(source, n, node);
    bool jointBelow = false;
    for (int child : source.children) jointBelow = build(child, node, jointAbove || node.isJoint) || jointBelow;
    bool inHierarchy = node.isJoint || (jointAbove && jointBelow);
    scene.inHierarchy[n] = inHierarchy;
    if (inHierarchy && source.name.empty()) {
      node.name = generatedName(n, names);
      scene.generatedNames.emplace_back(n, node.name);
    }
    return inHierarchy;
  };
  for (int r : roots) build(r, *root, false);

  addMorphControllers(model, scene);
  return scene;
}

}  // namespace Zent::Gltf
