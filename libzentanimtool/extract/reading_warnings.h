#pragma once
// Warnings about documents that are read as written but probably not as
// meant: exporter faults the reader keeps (Blender's decomposed transform
// order, Blender's BEZIER rotation tangents in radians), what the importer
// noted while reading (two channels on one value, several clips), and how an
// animation document and its bind skeleton match (joints and user channels
// that only one of them has). Each warning is one line on standard error;
// nothing here changes what is compiled, what goes to standard output or
// which names are hashed.
#include <set>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

// What a warning is about.
enum class WarningUse {
  Skeleton,   // -skel: the base pose is read from the document
  Animation,  // the animation modes and the accuracy check: the document's motion
};

// Warning texts (without "Warning: " and without the document's name) about
// the document itself: the importer's notes and the exporter faults found
// on the selected joint nodes. Evaluates the curves of affected nodes and
// puts every value back as it was.
std::vector<std::string> documentWarnings(const Scene::Document& document, const std::vector<Scene::Node*>& joints,
                                          WarningUse use);

// Warning texts about an animation document bound to a bind skeleton: joints
// of one that the other lacks, user channels of the skeleton that nothing in
// the document animates and animated morph weights that no user channel takes.
std::vector<std::string> bindingWarnings(const Scene::Document& document, const std::vector<Scene::Node*>& joints,
                                         const Tools::Skeleton& bindSkeleton);

// Prints "Warning: <document>: <text>" lines on standard error, each line
// once however often it is handed over (a document read twice, the same
// document as base and animation).
class WarningPrinter {
 public:
  void print(const std::string& documentName, const std::vector<std::string>& texts);

 private:
  std::set<std::string> printed_;
};

}  // namespace Zent::Extract
