#include "zentanimcompiler/gltf/gltf_reader.h"

#include "zentanimcompiler/gltf/animation_reading.h"
#include "zentanimcompiler/gltf/model_loading.h"
#include "zentanimcompiler/gltf/scene_building.h"

namespace Zent::Gltf {

bool looksLikeGltf(std::span<const uint8_t> bytes) { return isGltfContent(bytes.data(), bytes.size()); }

namespace {

Collada::DocumentContent contentOf(const tinygltf::Model& model, const std::string& path) {
  GltfScene scene = buildScene(model);
  readFirstAnimation(model, path, scene);
  return std::move(scene.content);
}

}  // namespace

Collada::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes) {
  return contentOf(loadModel(path, bytes), path);
}

Collada::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes) {
  const tinygltf::Model model = loadModel(path, bytes);
  std::vector<uint8_t>().swap(bytes);  // the model holds its own copy of the buffers
  return contentOf(model, path);
}

}  // namespace Zent::Gltf
