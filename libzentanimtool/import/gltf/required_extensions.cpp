/*
 * Matches each required extension name against a list of exact names, then a list of prefixes, and
 * throws at the first name that neither covers.
 */
#include "libzentanimtool/import/gltf/required_extensions.h"

#include <array>
#include <string_view>

#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

// Keep the count equal to the entries: a larger one adds empty views, and an empty name would then
// match.
constexpr std::array<std::string_view, 8> HARMLESS = {
    "KHR_draco_mesh_compression",  // mesh primitives only
    "KHR_mesh_quantization",       // integer mesh attributes
    "EXT_mesh_gpu_instancing",     // copies of a node's mesh
    "KHR_lights_punctual",
    "EXT_lights_image_based",
    "KHR_xmp_json_ld",             // metadata
    "KHR_animation_pointer",       // its channels are named as not compiled
    "MSFT_texture_dds",
};

// Families that concern materials and textures only.
constexpr std::array<std::string_view, 4> HARMLESS_PREFIXES = {"KHR_materials_", "KHR_texture_", "EXT_texture_",
                                                                "EXT_materials_"};

}  // namespace

bool requiredExtensionIsHarmless(const std::string& name) {
  for (std::string_view harmless : HARMLESS) {
    if (name == harmless) return true;
  }
  for (std::string_view prefix : HARMLESS_PREFIXES) {
    // The name must go on after the prefix: "KHR_materials_unlit" passes, a bare "KHR_materials_"
    // does not. An empty prefix would accept every non-empty name.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// An empty list passes.
void checkRequiredExtensions(const std::vector<std::string>& required) {
  for (const std::string& name : required) {
    if (requiredExtensionIsHarmless(name)) continue;
    // This choice only words the message; either way the document is refused.
    std::string why = name == "EXT_meshopt_compression" || name == "KHR_meshopt_compression"
                          ? "it compresses buffer views, which are not decompressed here"
                          : "it may change the nodes, skins, animations or buffer data that are read";
    throw GltfError("extensionsRequired: '" + name + "' is not supported (" + why + ")");
  }
}

}  // namespace Zent::Gltf
