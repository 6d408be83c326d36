#pragma once
// What the caller chooses about reading an input document, whatever its
// format.
#include <string>

namespace Zent::Import {

struct LoadOptions {
  // The clip to read from a document that holds several: an animation's name
  // (glTF `animations[].name`, COLLADA `<animation_clip>` id or name), or its
  // index written in decimal digits. A name that an animation has is taken
  // as a name before it is read as an index. Empty: the format's default
  // (glTF: every animation when no two animate the same value, else the
  // first; COLLADA: every channel of the document). A choice that names
  // nothing in the document fails the load.
  std::string animation;
};

}  // namespace Zent::Import
