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
// what and where ("<path>: <where>: <what>"). Warnings about what the
// document holds but the compile does not take go to standard error.
//
// `animation` chooses the clip of a document that holds several: an
// animation's name (glTF `animations[].name`, COLLADA `<animation_clip>` id
// or name), or its index written in decimal digits; a name that an
// animation has is taken as a name before it is read as an index. Empty: the
// format's default (glTF: every animation when no two animate the same
// value, else the first; COLLADA: every channel of the document). A choice
// that names nothing in the document fails the load. `scope`: how much of a
// glTF document's animation becomes curves (a COLLADA document is read
// whole).
bool loadSceneDocument(const std::string& path, Scene::Document& document, const std::string& animation = {},
                       const AnimationScope& scope = {});
bool loadSceneDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                       const std::string& animation = {}, const AnimationScope& scope = {});

// The files that loading the document at `path` reads: the document, and for
// a glTF file its external buffer files (a named pipe, which can be read only
// once, stands for itself alone).
std::vector<std::string> documentFiles(const std::string& path);

}  // namespace Zent::Import
