#include "libzentanimtool/import/collada/document_facts.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/xml_access.h"
#include "libzentanimtool/scene/animation_choice.h"

namespace Zent::Collada {
namespace {

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string authoringTool(const XmlElement* asset) {
  std::string tool;
  forEachChildElement(asset, [&](const XmlElement* contributor) {
    if (!tool.empty() || !isElement(contributor, "contributor")) return;
    tool = trimmed(elementText(firstChildElement(contributor, "authoring_tool")));
  });
  return tool;
}

// The animation's name: the first clip's, else the only top-level
// animation's. `any` tells whether there are animations at all.
std::string animationName(const XmlElement* collada, bool& any) {
  std::string clipName;
  bool clipFound = false;
  std::vector<const XmlElement*> topLevel;
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (isElement(library, "library_animation_clips")) {
      forEachChildElement(library, [&](const XmlElement* clip) {
        if (clipFound || !isElement(clip, "animation_clip")) return;
        clipFound = true;
        clipName = nameOrId(clip);
      });
    }
    if (isElement(library, "library_animations")) {
      forEachChildElement(library, [&](const XmlElement* animation) {
        if (isElement(animation, "animation")) topLevel.push_back(animation);
      });
    }
  });
  any = !topLevel.empty();
  if (clipFound) return clipName;
  return topLevel.size() == 1 ? nameOrId(topLevel.front()) : "";
}

}  // namespace

Scene::DocumentFacts readDocumentFacts(const XmlElement* collada) {
  Scene::DocumentFacts facts;
  facts.format = "COLLADA " + std::string(attributeOr(collada, "version", "1.4.1"));
  if (const XmlElement* asset = firstChildElement(collada, "asset")) {
    facts.exporter = authoringTool(asset);
    if (const XmlElement* unit = firstChildElement(asset, "unit")) {
      facts.unitName = std::string(attributeOr(unit, "name", "meter"));
      const std::string meters(attributeOr(unit, "meter", "1"));
      char* end = nullptr;
      const double value = std::strtod(meters.c_str(), &end);
      if (end != meters.c_str() && value > 0.0) facts.unitMeters = value;
    }
  }
  if (facts.unitName.empty()) facts.unitName = "meter";
  bool any = false;
  std::string name = animationName(collada, any);
  if (any) facts.animationNames.push_back(std::move(name));
  return facts;
}

void checkAnimationChoice(const Scene::DocumentFacts& facts, const std::string& choice) {
  std::string why;
  if (!Scene::findAnimation(choice, facts.animationNames, why)) throw LoadError(why);
}

}  // namespace Zent::Collada
