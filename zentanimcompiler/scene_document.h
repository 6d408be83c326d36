#pragma once
// Loading an input scene whatever its format: glTF 2.0 (a GLB file, or JSON
// whose first character other than white space is '{') or else COLLADA.
#include <string>

#include "zentanimcompiler/collada/document.h"

namespace Zent::Compiler {

enum class SceneFormat { Collada, Gltf };

// The format of the file at `path` by its content (COLLADA for a file that
// cannot be read, so that the COLLADA reader reports it).
SceneFormat sceneFormatOf(const std::string& path);

// Loads the document at `path` into `document`. False when it cannot be
// loaded; for glTF the reason ("<path>: <where>: <what>", also in
// document.lastError()) has then been printed on standard error.
bool loadSceneDocument(const std::string& path, Collada::Document& document);

}  // namespace Zent::Compiler
