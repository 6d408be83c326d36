#pragma once
// The animations of a glTF document as curves on the scene's transforms and
// morph weights.
#include <string>

#include <tiny_gltf.h>

#include "libzentanimtool/import/animation_scope.h"
#include "libzentanimtool/import/gltf/scene_building.h"

namespace Zent::Gltf {

// The clip: the animation `choice` names (by name, else by an index in
// decimal digits; GltfError when none matches); with no choice, every
// animation when no two of them animate the same value (one motion split over
// several animations, as converters write it; a note on standard error says
// so), else the first (a warning names the others).
//
// Channels on translation, rotation (kept as a quaternion) and scale of
// joints and nodes between joints, and on weights of nodes whose mesh has
// morph targets, are read; of two channels on one value the first wins. One
// warning on standard error names the channels that are not taken (other
// paths such as KHR_animation_pointer's, nodes outside the scene or outside
// the joint hierarchy, matrix nodes, repeated values). Throws GltfError for
// bad samplers and accessors of the channels that are read. With
// scope.onlyAt the curves hold only the keys that give their values at that
// time (every accessor is read and checked all the same).
void readAnimations(const tinygltf::Model& model, const std::string& path, const std::string& choice,
                    GltfScene& scene, const Import::AnimationScope& scope = {});

}  // namespace Zent::Gltf
