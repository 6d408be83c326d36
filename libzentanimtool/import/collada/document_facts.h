#pragma once
// The facts of a COLLADA document: its version, the authoring tool its asset
// names, its unit, and its one animation (every curve of the document) with
// the name a studio knows it by.
#include <string>

#include "libzentanimtool/import/collada/xml_parse.h"
#include "libzentanimtool/scene/document_facts.h"

namespace Zent::Collada {

// The animation is named by the first <animation_clip> (its name, else its
// id), else by the only top-level <animation>; a document without
// <animation> elements has none.
Scene::DocumentFacts readDocumentFacts(const XmlElement* collada);

// Raises LoadError when `choice` (scene/animation_choice.h) names no
// animation of the document.
void checkAnimationChoice(const Scene::DocumentFacts& facts, const std::string& choice);

}  // namespace Zent::Collada
