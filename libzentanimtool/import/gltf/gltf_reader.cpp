#include "libzentanimtool/import/gltf/gltf_reader.h"

#include "libzentanimtool/import/gltf/animation_reading.h"
#include "libzentanimtool/import/gltf/model_loading.h"
#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

bool looksLikeGltf(std::span<const uint8_t> bytes) { return isGltfContent(bytes.data(), bytes.size()); }

namespace {

Scene::DocumentContent contentOf(const tinygltf::Model& model, const std::string& path, const std::string& animation,
                                 std::vector<std::string> filesRead) {
  GltfScene scene = buildScene(model);
  readAnimation(model, path, animation, scene);
  Scene::DocumentFacts& facts = scene.content.facts;
  facts.format = "glTF " + (model.asset.version.empty() ? std::string("2.0") : model.asset.version);
  facts.exporter = model.asset.generator;
  facts.extensionsUsed = model.extensionsUsed;
  facts.externalFiles = std::move(filesRead);
  facts.unitName = "meter";  // glTF's unit
  return std::move(scene.content);
}

}  // namespace

Scene::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes,
                                        const std::string& animation) {
  std::vector<std::string> filesRead;
  const tinygltf::Model model = loadModel(path, bytes, &filesRead);
  return contentOf(model, path, animation, std::move(filesRead));
}

Scene::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes,
                                        const std::string& animation) {
  std::vector<std::string> filesRead;
  const tinygltf::Model model = loadModel(path, bytes, &filesRead);
  std::vector<uint8_t>().swap(bytes);  // the model holds its own copy of the buffers
  return contentOf(model, path, animation, std::move(filesRead));
}

}  // namespace Zent::Gltf
