#include "libzentanimtool/import/gltf/gltf_reader.h"

#include "libzentanimtool/import/gltf/animation_reading.h"
#include "libzentanimtool/import/gltf/model_loading.h"
#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

bool looksLikeGltf(std::span<const uint8_t> bytes) { return isGltfContent(bytes.data(), bytes.size()); }

namespace {

Scene::DocumentContent contentOf(const tinygltf::Model& model, const std::string& path) {
  GltfScene scene = buildScene(model);
  readFirstAnimation(model, path, scene);
  return std::move(scene.content);
}

}  // namespace

Scene::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes) {
  return contentOf(loadModel(path, bytes), path);
}

Scene::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes) {
  const tinygltf::Model model = loadModel(path, bytes);
  std::vector<uint8_t>().swap(bytes);  // the model holds its own copy of the buffers
  return contentOf(model, path);
}

}  // namespace Zent::Gltf
