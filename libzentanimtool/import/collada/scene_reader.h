#pragma once
// The visual scene named by <scene><instance_visual_scene url="#...">: its
// nodes with their transforms, instance_node placements and MAYA extras.
#include "libzentanimtool/import/collada/xml_parse.h"

#include "libzentanimtool/import/collada/load_context.h"

namespace Zent::Collada {

// Sets context.content.root; it stays null when the document instantiates no
// visual scene. Raises LoadError for a dangling or wrong url, a malformed
// transform, an instance_node cycle or absurd nesting.
void readVisualScene(const XmlElement* collada, LoadContext& context);

}  // namespace Zent::Collada
