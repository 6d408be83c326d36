#pragma once
// One animation of a glTF document as curves on the scene's transforms and
// morph weights.
#include <string>

#include <tiny_gltf.h>

#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

// Channels on translation, rotation (kept as a quaternion), scale and
// weights of nodes in the scene; other paths, nodes outside the scene and
// matrix nodes are ignored, and of two channels on one value the first wins.
// The animation is the one `choice` names or numbers (see
// scene/animation_choice.h), by default the first; then the names of further
// animations are printed as a warning on standard error. The names of all of
// them and the index of the one read go to the scene's facts. Throws
// GltfError for bad samplers and accessors and for a choice that names no
// animation of the document.
void readAnimation(const tinygltf::Model& model, const std::string& path, const std::string& choice,
                   GltfScene& scene);

}  // namespace Zent::Gltf
