/*
 * Turns the bytes of a glTF file into document content: the model is loaded, a scene is built from
 * it, the chosen animation is added to that scene, and facts about the file are filled in last.
 * Both readers share this path and differ only in who owns the bytes. Separately, the external
 * buffer files can be listed from the JSON alone, without loading a model.
 */
#include "libzentanimtool/import/gltf/gltf_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/file_system.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/path_text.h"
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
  // Sorted by node index, so the message lists the lowest nodes first whatever order the names
  // were generated in.
  std::sort(named.begin(), named.end());
  std::string list;
  for (size_t i = 0; i < named.size() && i < MAX_LISTED; ++i) {
    const auto& [node, name] = named[i];
    list += (i ? ", nodes[" : "nodes[") + std::to_string(node) + "] '" + name + "'";
  }
  // With ten names, eight are listed, then ", ...", while the message still gives the count as 10.
  if (scene.generatedNames.size() > MAX_LISTED) list += ", ...";
  Tools::warningMessage("Warning: %s: joints without a name are named after their node (%zu): %s\n", path.c_str(),
                      scene.generatedNames.size(), list.c_str());
}

Scene::DocumentContent contentOf(const tinygltf::Model& model, const std::string& path,
                                 const std::string& animation, const Import::AnimationScope& scope) {
  GltfScene scene = buildScene(model);
  reportGeneratedNames(scene, path);
  // Needs the finished scene, because the curves are attached to its transforms and weights.
  readAnimations(model, path, animation, scene, scope);
  Scene::DocumentFacts& facts = scene.content.facts;
  facts.format = "glTF " + (model.asset.version.empty() ? std::string("2.0") : model.asset.version);
  facts.exporter = model.asset.generator;
  facts.extensionsUsed = model.extensionsUsed;
  // A member of a local is not moved implicitly on return, so without std::move the whole content
  // would be copied.
  return std::move(scene.content);
}

}  // namespace

Scene::DocumentContent readGltfDocument(const std::string& path, std::span<const uint8_t> bytes,
                                        const std::string& animation, const Import::AnimationScope& scope) {
  return contentOf(loadModel(path, bytes), path, animation, scope);
}

Scene::DocumentContent readGltfDocument(const std::string& path, std::vector<uint8_t>&& bytes,
                                        const std::string& animation, const Import::AnimationScope& scope) {
  const tinygltf::Model model = loadModel(path, bytes);
  // Swapping with an empty vector releases the memory before the scene is built, so file bytes and
  // scene need not be held together; clear() would keep the capacity.
  std::vector<uint8_t>().swap(bytes);  // the model holds its own copy of the buffers
  return contentOf(model, path, animation, scope);
}

// Returns an empty list when the file cannot be opened or read, with no message.
std::vector<std::string> bufferFilesOf(const std::string& path) {
  const Tools::FileHandle in(Tools::openFile(path, "rb"));
  if (!in) return {};
  std::vector<uint8_t> header(20);
  // Shrinks to the bytes really read, so a file shorter than 20 bytes fails the GLB test and is
  // treated as plain JSON.
  header.resize(std::fread(header.data(), 1, header.size(), in.get()));
  if (header.size() == 20 && std::memcmp(header.data(), "glTF", 4) == 0) {
    // GLB: the JSON chunk follows the 12-byte header and its own 8 bytes.
    const uint32_t length = static_cast<uint32_t>(header[12] | header[13] << 8 | header[14] << 16) |
                            static_cast<uint32_t>(header[15]) << 24;
    // The declared length can be close to 4 GiB, so it is checked against the file size before
    // that much text is allocated.
    const std::optional<uint64_t> size = Tools::regularFileSize(path);
    if (!size || length > *size) return {};
    std::string text(length, '\0');
    // The read continues at byte 20, just after both headers; the binary chunk is not read.
    text.resize(std::fread(text.data(), 1, text.size(), in.get()));
    return bufferFiles(path, outlineOf(text));
  }
  std::string reason;
  const std::optional<std::vector<uint8_t>> text = Tools::readWholeFileOrReason(path, reason);
  if (!text) return {};
  return bufferFiles(path, outlineOf({reinterpret_cast<const char*>(text->data()), text->size()}));
}

}  // namespace Zent::Gltf
