#pragma once
// A small COLLADA 1.4.1 reader on expat: the visual scene's node tree with
// its transforms, the animation curves that drive transform values and morph
// weights, the morph controllers, and the MAYA segment_scale_compensate extra.
// Nothing is loaded from the network or from external entities.
#include <cstddef>
#include <string>

#include "libzentanimtool/scene/document.h"

namespace Zent::Collada {

// False when the file is missing, unreadable, not XML or not a usable
// COLLADA document (dangling reference, malformed array, NaN, ...);
// document.lastError() then says why: "<path>: line N: <element>: what is
// wrong". Channel targets are "id/sid/.../sid" with an optional .X .Y .Z
// .ANGLE, (i), or (row)(column) for a <matrix> as its text is written;
// channels on anything but a node transform or a morph weight are ignored,
// and when several channels animate one value the first in document order
// wins. `animation` chooses one <animation_clip> (by id, name or index, see
// animation_clips.h): only the channels of the animations it instances are
// read, and the clip's start and end bound the document's sample times.
bool loadColladaDocument(const std::string& path, Scene::Document& document, const std::string& animation = {});
// The same for a document already in memory; name stands for it in
// lastError().
bool loadColladaDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                         const std::string& animation = {});

}  // namespace Zent::Collada
