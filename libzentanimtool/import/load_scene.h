#pragma once
// Loading an input scene whatever its format: glTF 2.0 (a GLB file, or JSON
// whose first character other than white space is '{') or else COLLADA.
#include <cstddef>
#include <string>

#include "libzentanimtool/scene/document.h"

namespace Zent::Import {

enum class SceneFormat { Collada, Gltf };

// The format of the file at `path` by its content (COLLADA for a file that
// cannot be read, so that the COLLADA reader reports it).
SceneFormat sceneFormatOf(const std::string& path);

// Loads the document at `path`, or the document bytes named `name`, into
// `document`. False when it cannot be loaded; document.lastError() then says
// what and where ("<path>: <where>: <what>"). Nothing is printed. The
// scene holds the curves of the animation `animation` names or numbers
// (scene/animation_choice.h; empty: the document's default one); a choice
// the document does not have fails the load.
bool loadSceneDocument(const std::string& path, Scene::Document& document, const std::string& animation = {});
bool loadSceneDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                       const std::string& animation = {});

}  // namespace Zent::Import
