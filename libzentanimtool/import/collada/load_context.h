#pragma once
// What the readers of one document share while its XML tree is alive.
#include <unordered_map>
#include <vector>

#include "libzentanimtool/import/collada/xml_parse.h"

#include "libzentanimtool/import/collada/scene_types.h"
#include "libzentanimtool/import/collada/id_index.h"
#include "libzentanimtool/import/collada/source_reader.h"

namespace Zent::Collada {

// A morph controller's weights as a target of animation channels.
struct MorphWeights {
  size_t controllerIndex = 0;
  size_t count = 0;
};

struct LoadContext {
  explicit LoadContext(ParsedXml& xml) : ids(xml.root()), sources(ids, xml.floatArrays) {}

  IdIndex ids;
  SourceReader sources;
  DocumentContent content;
  std::unordered_map<const XmlElement*, Transform*> transforms;  // transform elements of converted nodes
  // MORPH_WEIGHT <source> elements and their arrays.
  std::unordered_map<const XmlElement*, MorphWeights> morphWeights;
  // Curves found so far, one slot per animatable value.
  std::unordered_map<Transform*, std::vector<const Curve*>> transformCurves;
  std::vector<std::vector<const Curve*>> weightCurves;  // per controller, per morph target
  std::vector<std::vector<float>> staticWeights;         // per controller, per morph target
};

}  // namespace Zent::Collada
