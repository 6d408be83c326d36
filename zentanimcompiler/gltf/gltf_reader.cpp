#include "zentanimcompiler/gltf/gltf_reader.h"

#include "zentanimcompiler/gltf/animation_reading.h"
#include "zentanimcompiler/gltf/model_loading.h"
#include "zentanimcompiler/gltf/scene_building.h"

namespace Zent::Gltf {

bool looksLikeGltf(std::span<const uint8_t> bytes) { return isGltfContent(bytes.data(), bytes.size()); }

Collada::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes) {
  tinygltf::Model model = loadModel(path, bytes);
  GltfScene scene = buildScene(model);
  readFirstAnimation(model, path, scene);
  return std::move(scene.content);
}

}  // namespace Zent::Gltf
