/*
 * Loads a document and owns the result. read() clears the old state, runs the parse callback and
 * passes the tree to readDocument, where the scene, controller and animation readers fill one
 * LoadContext before attachCurves joins curves to values. The content ends up in storage_, while
 * visualSceneRoot_ and controllers_ are what callers see of it and change together with it.
 */
#include "zentanimcompiler/collada/document.h"

#include <exception>
#include <new>

#include "zentanimcompiler/collada/animation_reader.h"
#include "zentanimcompiler/collada/controller_reader.h"
#include "zentanimcompiler/collada/document_content.h"
#include "zentanimcompiler/collada/load_context.h"
#include "zentanimcompiler/collada/load_error.h"
#include "zentanimcompiler/collada/scene_reader.h"
#include "zentanimcompiler/collada/xml_access.h"
#include "zentanimcompiler/collada/xml_parse.h"

namespace Zent::Collada {

struct Document::Storage {
  DocumentContent content;
};

namespace {

// Gives every transform and morph weight that a channel reached its animated
// object, one curve slot per value.
void attachCurves(LoadContext& context) {
  for (auto& [transform, slots] : context.transformCurves) {
    auto animated = std::make_unique<AnimatedObject>(&transform->values, slots);
    // A transform whose slots are all null keeps a null animated pointer, which marks it as fixed.
    if (animated->hasCurves()) transform->animated = std::move(animated);
  }
  DocumentContent& content = context.content;
  for (size_t c = 0; c < content.controllers.size(); ++c) {
    std::vector<MorphTarget>& targets = content.controllers[c].morphTargets;
    for (size_t i = 0; i < targets.size(); ++i) {
      const Curve* curve = context.weightCurves[c][i];
      if (curve == nullptr) continue;
      // AnimatedObject keeps a raw pointer to its values, so each animated weight gets its own
      // heap vector, which stays put while weightValues grows. With a curve on target 1 of 3 only,
      // one vector is made and targets 0 and 2 keep a null weight.
      content.weightValues.push_back(std::make_unique<std::vector<float>>(1, context.staticWeights[c][i]));
      content.weightObjects.push_back(
          std::make_unique<AnimatedObject>(content.weightValues.back().get(), std::vector<const Curve*>{curve}));
      targets[i].weight = content.weightObjects.back().get();
    }
  }
}

DocumentContent readDocument(ParsedXml xml) {
  const XmlElement* collada = xml.root();
  if (!isElement(collada, "COLLADA")) {
    throw LoadError("the root element is <" + std::string(collada ? elementName(collada) : "") + ">, not <COLLADA>");
  }
  auto context = std::make_unique<LoadContext>(xml);
  readVisualScene(collada, *context);
  // Has to precede readAnimations, which finds morph weights through the sources registered here.
  readControllers(collada, *context);
  readAnimations(collada, *context);
  attachCurves(*context);
  return std::move(context->content);
  // The XML tree and the parsed arrays are released here.
}

}  // namespace

Document::Document() = default;
Document::~Document() = default;

bool Document::load(const std::string& path) {
  return read(path, [&path] { return parseXmlFile(path); });
}

bool Document::load(const void* data, size_t size, const std::string& name) {
  return read(name, [&] { return parseXmlMemory(data, size, name); });
}

// The new storage stays local until reading has succeeded, so a failure leaves an empty document
// with just lastError_ set.
bool Document::read(const std::string& name, const std::function<ParsedXml()>& parse) {
  storage_.reset();
  visualSceneRoot_ = nullptr;
  controllers_.clear();
  lastError_.clear();
  try {
    auto storage = std::make_unique<Storage>();
    storage->content = readDocument(parse());
    visualSceneRoot_ = storage->content.root;
    // The moved controllers still point at geometries and weight objects inside the storage, so
    // they are usable only as long as it lives.
    controllers_ = std::move(storage->content.controllers);
    storage_ = std::move(storage);
    return true;
  } catch (const LoadError& error) {
    lastError_ = name + ": " + error.what();
  } catch (const std::bad_alloc&) {
    lastError_ = name + ": out of memory";
  } catch (const std::exception& error) {
    lastError_ = name + ": " + error.what();
  }
  return false;
}

void Document::adopt(DocumentContent content) {
  auto storage = std::make_unique<Storage>();
  storage->content = std::move(content);
  visualSceneRoot_ = storage->content.root;
  controllers_ = std::move(storage->content.controllers);
  storage_ = std::move(storage);
  lastError_.clear();
}

// The Curve object itself stays at its address, so animated objects may keep pointing to it; its
// evaluate() then returns 0.
void Document::releaseCurve(const Curve& curve) {
  // Every curve an animated object reads belongs to this document, which
  // holds it as a modifiable object.
  Curve& owned = const_cast<Curve&>(curve);
  owned = Curve{};
}

void Document::setLoadError(std::string error) {
  storage_.reset();
  visualSceneRoot_ = nullptr;
  controllers_.clear();
  lastError_ = std::move(error);
}

}  // namespace Zent::Collada
