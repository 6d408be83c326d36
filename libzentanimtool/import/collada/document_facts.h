#pragma once
// The facts of a COLLADA document: its version, the authoring tool its asset
// names, and the names of its <animation_clip>s.
#include <string>

#include "libzentanimtool/import/collada/xml_parse.h"
#include "libzentanimtool/scene/document_facts.h"

namespace Zent::Collada {

// Everything but the clip the scene holds (the animation reader knows it).
Scene::DocumentFacts readDocumentFacts(const XmlElement* collada);

}  // namespace Zent::Collada
