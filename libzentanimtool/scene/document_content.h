#pragma once
// Everything a loaded Document owns, filled by an importer while its source
// is alive and kept after the source is freed.
#include <memory>
#include <optional>
#include <vector>

#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/scene/document_facts.h"

namespace Zent::Scene {

struct DocumentContent {
  std::vector<std::unique_ptr<Node>> nodes;  // the scene root first
  Node* root = nullptr;
  std::vector<std::unique_ptr<Curve>> curves;
  std::vector<std::unique_ptr<Geometry>> geometries;
  std::vector<Controller> controllers;
  UpAxis upAxis = UpAxis::Y;
  // Morph weights as animated objects see them: one value per morph target.
  std::vector<std::unique_ptr<std::vector<float>>> weightValues;
  std::vector<std::unique_ptr<AnimatedObject>> weightObjects;
  std::vector<ReadingWarning> warnings;
  LengthUnit unit;
  std::optional<TimeSpan> sampleSpan;  // the chosen clip's span, when it has one
  DocumentFacts facts;
};

}  // namespace Zent::Scene
