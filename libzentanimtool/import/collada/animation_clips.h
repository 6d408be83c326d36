#pragma once
// <library_animation_clips>: the clip a caller chose, as the <animation>
// elements it instances and the time span it covers.
#include <optional>
#include <string>
#include <unordered_set>

#include "libzentanimtool/import/collada/id_index.h"
#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

struct ChosenClip {
  size_t index = 0;                                  // among the document's clips
  std::unordered_set<const XmlElement*> animations;  // the <animation> elements it instances
  float start = 0.0f;                                 // seconds
  std::optional<float> end;                           // seconds; none: up to the last key
};

// The <animation_clip> named by `choice`: its id or name, else its index (in
// document order) written in decimal digits. Raises LoadError when nothing
// matches, when an <instance_animation> names no <animation> of the document,
// or for a start or end that is not a finite number, or an end before the
// start.
ChosenClip chooseAnimationClip(const XmlElement* collada, const IdIndex& ids, const std::string& choice);

}  // namespace Zent::Collada
