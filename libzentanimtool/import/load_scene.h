#pragma once
// Loading an input scene whatever its format: glTF 2.0 (a GLB file, or JSON
// whose first character other than white space is '{') or else COLLADA.
#include <cstddef>
#include <string>
#include <vector>

#include "libzentanimtool/import/animation_scope.h"

#include "libzentanimtool/scene/document.h"

namespace Zent::Import {

enum class SceneFormat { Collada, Gltf };

// The format of the file at `path` by its content (COLLADA for a file that
// cannot be read, so that the COLLADA reader reports it).
SceneFormat sceneFormatOf(const std::string& path);

// Loads the document at `path`, or the document bytes named `name`, into
// `document`. False when it cannot be loaded; document.lastError() then says
// what and where ("<path>: <where>: <what>"). Nothing is printed.
// scope: how much of a glTF document's animation becomes curves (a COLLADA
// document is read whole).
bool loadSceneDocument(const std::string& path, Scene::Document& document, const AnimationScope& scope = {});
bool loadSceneDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                       const AnimationScope& scope = {});

// The files that loading the document at `path` reads: the document, and for
// a glTF file its external buffer files (a named pipe, which can be read only
// once, stands for itself alone).
std::vector<std::string> documentFiles(const std::string& path);

}  // namespace Zent::Import
