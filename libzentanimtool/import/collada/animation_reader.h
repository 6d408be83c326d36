#pragma once
// <library_animations>: channels, their samplers and the curves they put on
// transform values and morph weights.
#include <string>

#include "libzentanimtool/import/collada/xml_parse.h"

#include "libzentanimtool/import/collada/load_context.h"

namespace Zent::Collada {

// Reads every channel in document order (animations nested to any depth) and
// records its curves in context.transformCurves / context.weightCurves; the
// first channel to animate a value keeps it. Channels whose target is not a
// transform of the visual scene or a morph weight are ignored. Raises
// LoadError for a channel that animates such a value with a dangling or
// malformed sampler. A non-empty clipChoice reads only the channels of the
// <animation_clip> it names (see animation_clips.h) and records the clip's
// time span in the document.
void readAnimations(const XmlElement* collada, const std::string& clipChoice, LoadContext& context);

}  // namespace Zent::Collada
