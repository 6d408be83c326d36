/*
 * Moves an importer's result into the document, or clears the document and keeps the error text.
 * Heap objects stay at their addresses throughout, so raw pointers between nodes, curves and
 * weights remain valid.
 */
#include "libzentanimtool/scene/document.h"

#include <utility>

#include "libzentanimtool/scene/document_content.h"

namespace Zent::Scene {

struct Document::Storage {
  DocumentContent content;
};

// Defined here because destroying storage_ needs the complete Storage type.
Document::Document() = default;
Document::~Document() = default;

void Document::adopt(DocumentContent content) {
  auto storage = std::make_unique<Storage>();
  storage->content = std::move(content);
  sceneRoot_ = storage->content.root;
  controllers_ = std::move(storage->content.controllers);
  facts_ = std::move(storage->content.facts);
  warnings_ = std::move(storage->content.warnings);
  unit_ = storage->content.unit;
  sampleSpan_ = storage->content.sampleSpan;
  upAxis_ = storage->content.upAxis;
  // Frees the previous load's objects, which sceneRoot_ and controllers_ no longer point to.
  storage_ = std::move(storage);
  lastError_.clear();
}

void Document::releaseCurve(const Curve& curve) {
  // Every curve an animated object reads belongs to this document, which
  // holds it as a modifiable object.
  Curve& owned = const_cast<Curve&>(curve);
  // Emptied in place, since animated objects still point to it; a shared key time list lives until
  // its last holder goes.
  owned = Curve{};
}

void Document::setLoadError(std::string error) {
  storage_.reset();
  sceneRoot_ = nullptr;
  controllers_.clear();
  facts_ = DocumentFacts{};
  warnings_.clear();
  unit_ = LengthUnit{};
  sampleSpan_.reset();
  upAxis_ = UpAxis::Y;
  lastError_ = std::move(error);
}

}  // namespace Zent::Scene
