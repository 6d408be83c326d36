#pragma once
// The first animation of a glTF document as curves on the scene's transforms
// and morph weights.
#include <string>

#include <tiny_gltf.h>

#include "libzentanimtool/import/animation_scope.h"
#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

// Channels on translation, rotation (kept as a quaternion), scale and
// weights of nodes in the scene; other paths, nodes outside the scene and
// matrix nodes are ignored, and of two channels on one value the first wins.
// The names of further animations are printed as a warning on standard error.
// Throws GltfError for bad samplers and accessors.
// With scope.onlyAt the curves hold only the keys that give their values at
// that time (every accessor is read and checked all the same).
void readFirstAnimation(const tinygltf::Model& model, const std::string& path, GltfScene& scene,
                        const Import::AnimationScope& scope = {});

}  // namespace Zent::Gltf
