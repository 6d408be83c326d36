#pragma once
// Joint hierarchy of a loaded scene -> Skeleton.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/extract/extraction_settings.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

using Scene::Node;
using Tools::JointTransform;
using Tools::Skeleton;

// Selected nodes in joint order (pre-order; joints and the plain nodes
// between joints). A node named in `excluded` is left out with every node
// below it (control and IK bones, with their children, say); a plain node is
// then kept only when joints that are not left out lie below it. The names
// of `excluded` that no node of the scene has go to `unmatched`.
std::vector<Node*> collectJoints(Node* root, const std::vector<std::string>& excluded = {},
                                 std::vector<std::string>* unmatched = nullptr);

// The verbose listing of the selected nodes, each with its name hash as
// hashOf gives it. The listing hashes nothing itself: the extraction records
// each name in the compile's hash list as its line is printed, so a clash
// stops the listing at that line.
void printJointHierarchy(const std::vector<Node*>& nodes, const std::function<uint32_t(const std::string&)>& hashOf);

// A document's skeleton and its joint names in joint order.
struct ExtractedSkeleton {
  Skeleton skeleton;
  std::vector<std::string> jointNames;
};

// Joint names and the locomotion joint name are hashed through hashes (the
// compile's hash list); with settings.verbose the joint names are recorded a
// second time by the hierarchy listing. The joints of
// settings.excludedJoints are left out as collectJoints leaves them out; a
// name that matches no node is a warning on standard error.
ExtractedSkeleton extractSkeletonFromDocument(const Scene::Document& document, const ExtractionSettings& settings,
                                              Tools::HashList& hashes);

}  // namespace Zent::Extract
