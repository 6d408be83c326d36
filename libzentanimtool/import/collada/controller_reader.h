#pragma once
// <library_controllers>: every controller in library order, with the targets
// and weights of its <morph>.
#include "libzentanimtool/import/collada/xml_parse.h"

#include "libzentanimtool/import/collada/load_context.h"

namespace Zent::Collada {

// Fills context.content.controllers and registers each morph's weights
// source (and its array) as a target for animation channels. Raises LoadError
// for a morph without usable MORPH_TARGET and MORPH_WEIGHT inputs.
void readControllers(const XmlElement* collada, LoadContext& context);

}  // namespace Zent::Collada
