#include "libzentanimtool/import/gltf/gltf_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/import/gltf/animation_reading.h"
#include "libzentanimtool/import/gltf/model_loading.h"
#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

bool looksLikeGltf(std::span<const uint8_t> bytes) { return isGltfContent(bytes.data(), bytes.size()); }

namespace {

// Names that joints got because they had none: one line.
void reportGeneratedNames(const GltfScene& scene, const std::string& path) {
  if (scene.generatedNames.empty()) return;
  constexpr size_t MAX_LISTED = 8;
  std::vector<std::pair<size_t, std::string>> named = scene.generatedNames;
  std::sort(named.begin(), named.end());
  std::string list;
  for (size_t i = 0; i < named.size() && i < MAX_LISTED; ++i) {
    const auto& [node, name] = named[i];
    list += (i ? ", nodes[" : "nodes[") + std::to_string(node) + "] '" + name + "'";
  }
  if (scene.generatedNames.size() > MAX_LISTED) list += ", ...";
  Tools::warningMessage("Warning: %s: joints without a name are named after their node (%zu): %s\n", path.c_str(),
                      scene.generatedNames.size(), list.c_str());
}

Scene::DocumentContent contentOf(const tinygltf::Model& model, const std::string& path,
                                 const std::string& animation) {
  GltfScene scene = buildScene(model);
  reportGeneratedNames(scene, path);
  readAnimations(model, path, animation, scene);
  return std::move(scene.content);
}

}  // namespace

Scene::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes,
                                        const std::string& animation) {
  return contentOf(loadModel(path, bytes), path, animation);
}

Scene::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes,
                                        const std::string& animation) {
  const tinygltf::Model model = loadModel(path, bytes);
  std::vector<uint8_t>().swap(bytes);  // the model holds its own copy of the buffers
  return contentOf(model, path, animation);
}

}  // namespace Zent::Gltf
