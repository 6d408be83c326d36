/*
 * Collects descriptive facts from the children of the root element: the version, the first
 * authoring tool that is not blank, and a name for each animation clip in document order.
 */
#include "libzentanimtool/import/collada/document_facts.h"

#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A contributor whose tool text trims to nothing leaves tool empty, so the search goes on to the
// next one; after a hit the rest are skipped.
std::string authoringTool(const XmlElement* asset) {
  std::string tool;
  forEachChildElement(asset, [&](const XmlElement* contributor) {
    if (!tool.empty() || !isElement(contributor, "contributor")) return;
    tool = trimmed(elementText(firstChildElement(contributor, "authoring_tool")));
  });
  return tool;
}

}  // namespace

Scene::DocumentFacts readDocumentFacts(const XmlElement* collada) {
  Scene::DocumentFacts facts;
  // A document without a version attribute is reported as "COLLADA 1.4.1".
  facts.format = "COLLADA " + std::string(attributeOr(collada, "version", "1.4.1"));
  if (const XmlElement* asset = firstChildElement(collada, "asset")) facts.exporter = authoringTool(asset);
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (!isElement(library, "library_animation_clips")) return;
    forEachChildElement(library, [&](const XmlElement* clip) {
      if (isElement(clip, "animation_clip")) facts.animationNames.push_back(nameOrId(clip));
    });
  });
  return facts;
}

}  // namespace Zent::Collada
