/*
 * Turns parsed COLLADA XML into a DocumentContent and hands it to the caller's Scene::Document.
 * Both loadColladaDocument overloads give read() a parse step; it runs that and readDocument()
 * inside one try block, so a failure comes back as false with a message stored in the document.
 * readDocument() passes one LoadContext through the readers in a fixed order: scene and
 * controllers, then the channels that target them, then attachCurves() to join curves and values.
 */
#include "libzentanimtool/import/collada/collada_reader.h"

#include <exception>
#include <new>

#include "libzentanimtool/import/collada/animation_reader.h"
#include "libzentanimtool/import/collada/controller_reader.h"
#include "libzentanimtool/import/collada/document_facts.h"
#include "libzentanimtool/scene/document_content.h"
#include "libzentanimtool/import/collada/load_context.h"
#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/number_text.h"
#include "libzentanimtool/import/collada/scene_reader.h"
#include "libzentanimtool/import/collada/xml_access.h"
#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

namespace {

// Gives every transform and morph weight that a channel reached its animated
// object, one curve slot per value.
void attachCurves(LoadContext& context) {
  // An entry can hold nothing but null slots: resolving a channel's target creates it before the
  // sampler is looked at, and a sampler without keys fills no slot.
  for (auto& [transform, slots] : context.transformCurves) {
    auto animated = std::make_unique<AnimatedObject>(&transform->values, slots);
    if (animated->hasCurves()) transform->animated = std::move(animated);
  }
  DocumentContent& content = context.content;
  for (size_t c = 0; c < content.controllers.size(); ++c) {
    std::vector<MorphTarget>& targets = content.controllers[c].morphTargets;
    for (size_t i = 0; i < targets.size(); ++i) {
      // controllers, weightCurves and staticWeights share the index c, and their inner lists share
      // i, because the controller reader appends to all three together.
      const Curve* curve = context.weightCurves[c][i];
      if (curve == nullptr) continue;
      // The weight gets a one-value list that starts at its static value. unique_ptr holds the
      // list, so the address given to the AnimatedObject below stays valid when weightValues
      // grows.
      content.weightValues.push_back(std::make_unique<std::vector<float>>(1, context.staticWeights[c][i]));
      content.weightObjects.push_back(
          std::make_unique<AnimatedObject>(content.weightValues.back().get(), std::vector<const Curve*>{curve}));
      targets[i].weight = content.weightObjects.back().get();
    }
  }
}

// <asset><unit meter="..." name="...">; a unit that is absent or says
// nothing usable leaves the COLLADA default, one meter.
void readUnit(const XmlElement* collada, DocumentContent& content) {
  const XmlElement* asset = firstChildElement(collada, "asset");
  const XmlElement* unit = asset != nullptr ? firstChildElement(asset, "unit") : nullptr;
  if (unit == nullptr) return;
  std::vector<float> meters;
  // Exactly one positive number is accepted: "0.01" sets 0.01, while "", "0", "-1" and "1 2" leave
  // the unit's scale as it was.
  if (parseFloats(attributeOr(unit, "meter", ""), meters).empty() && meters.size() == 1 && meters[0] > 0.0f) {
    content.unit.meters = meters[0];
    content.unit.name = "";
  }
  if (std::optional<std::string_view> name = attribute(unit, "name")) content.unit.name = std::string(*name);
}

// Several <animation_clip> elements: the clips of one file (idle, walk, ...).
// Nothing here chooses one: every channel is read on one time line.
void noteAnimationClips(const XmlElement* collada, DocumentContent& content) {
  std::vector<std::string> names;
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (!isElement(library, "library_animation_clips")) return;
    forEachChildElement(library, [&](const XmlElement* clip) {
      if (isElement(clip, "animation_clip")) names.push_back(nameOrId(clip));
    });
  });
  if (names.size() < 2) return;
  std::string list;
  // At most four names are quoted: six clips a to f give 'a', 'b', 'c', 'd', ...
  for (size_t i = 0; i < names.size() && i < 4; ++i) list += (i ? ", '" : "'") + names[i] + "'";
  if (names.size() > 4) list += ", ...";
  content.warnings.push_back({true, std::to_string(names.size()) + " animation clips (" + list +
                                        ") are read as one animation: their channels play together from the "
                                        "first key, and a value two of them animate takes the first channel in "
                                        "document order; export one clip per file, or choose one (the "
                                        "library's CompileSettings::animation, zentanimcheck -animation)"});
}

// <asset><up_axis>: X_UP, Y_UP (the default) or Z_UP, around spaces.
Scene::UpAxis upAxisOf(const XmlElement* collada) {
  const XmlElement* asset = firstChildElement(collada, "asset");
  const XmlElement* upAxis = asset != nullptr ? firstChildElement(asset, "up_axis") : nullptr;
  if (upAxis == nullptr) return Scene::UpAxis::Y;
  std::string_view text = elementText(upAxis);
  const size_t first = text.find_first_not_of(" \t\r\n");
  text = first == std::string_view::npos ? std::string_view() : text.substr(first);
  // For blank text find_last_not_of returns npos, and adding 1 wraps to 0, so the text stays empty
  // and falls through to Y.
  text = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
  if (text == "X_UP") return Scene::UpAxis::X;
  if (text == "Z_UP") return Scene::UpAxis::Z;
  return Scene::UpAxis::Y;
}

DocumentContent readDocument(ParsedXml xml, const std::string& animation) {
  const XmlElement* collada = xml.root();
  if (!isElement(collada, "COLLADA")) {
    throw LoadError("the root element is <" + std::string(collada ? elementName(collada) : "") + ">, not <COLLADA>");
  }
  auto context = std::make_unique<LoadContext>(xml);
  // The order matters: readAnimations() looks channel targets up among the transforms and morph
  // weights already in the context, and attachCurves() needs the slots it filled.
  readVisualScene(collada, *context);
  readControllers(collada, *context);
  readAnimations(collada, animation, *context);
  attachCurves(*context);
  readUnit(collada, context->content);
  // With a chosen clip only that clip's channels were read, so the warning about clips playing
  // together does not apply.
  if (animation.empty()) noteAnimationClips(collada, context->content);
  context->content.upAxis = upAxisOf(collada);
  Scene::DocumentFacts facts = readDocumentFacts(collada);
  // readAnimations() stored the chosen clip's index in the facts about to be replaced, so it is
  // carried over first.
  facts.clipAnimations = std::move(context->content.facts.clipAnimations);
  context->content.facts = std::move(facts);
  // The weights' raw pointers survive this move, since the objects they point to sit on the heap
  // behind unique_ptr.
  return std::move(context->content);
  // The XML tree and the parsed arrays are released here.
}

// Parses with `parse`, reads the document and hands it to `document`.
template <class Parse>
bool read(const std::string& name, Parse parse, Scene::Document& document, const std::string& animation) {
  try {
    // parse() is called inside the try, so its errors are reported like reading errors. adopt() is
    // reached only once the whole document has been read, so an exception before that hands over
    // no partial content.
    document.adopt(readDocument(parse(), animation));
    return true;
  } catch (const LoadError& error) {
    document.setLoadError(name + ": " + error.what());
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, to give a fixed message instead of what().
    document.setLoadError(name + ": out of memory");
  } catch (const std::exception& error) {
    document.setLoadError(name + ": " + error.what());
  }
  return false;
}

}  // namespace

bool loadColladaDocument(const std::string& path, Scene::Document& document, const std::string& animation) {
  return read(path, [&path] { return parseXmlFile(path); }, document, animation);
}

bool loadColladaDocument(const void* data, size_t size, const std::string& name, Scene::Document& document,
                         const std::string& animation) {
  return read(name, [&] { return parseXmlMemory(data, size, name); }, document, animation);
}

}  // namespace Zent::Collada
