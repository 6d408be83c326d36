#pragma once
// Which extensions a document may require and still be read: those that
// concern only what the reader never reads (meshes, materials, textures,
// lights, cameras, metadata) and KHR_animation_pointer, whose channels are
// reported as not compiled. Any other required extension may change the
// nodes, skins, animations or the buffer data they are read from
// (EXT_meshopt_compression compresses buffer views), so it stops the read.
#include <string>
#include <vector>

namespace Zent::Gltf {

bool requiredExtensionIsHarmless(const std::string& name);

// Throws GltfError naming the first required extension that is not harmless.
void checkRequiredExtensions(const std::vector<std::string>& required);

}  // namespace Zent::Gltf
