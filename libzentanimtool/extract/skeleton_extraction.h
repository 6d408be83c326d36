#pragma once
// Joint hierarchy of a loaded scene -> Skeleton.
#include <string>
#include <vector>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

using Scene::Node;
using Tools::JointTransform;
using Tools::Skeleton;

// Selected nodes in joint order (pre-order; joints and the plain nodes
// between joints).
std::vector<Node*> collectJoints(Node* root);

// The verbose listing of the selected nodes with their name hashes. It only
// prints: the names are recorded when the extraction hashes them.
void printJointHierarchy(const std::vector<Node*>& nodes);

// Joint names, the locomotion joint name and user-channel names are hashed
// through hashes (the compile's hash list).
void extractSkeletonFromDocument(const Scene::Document& document, const std::string& locomotionJoint,
                                 float basePoseTime, bool verbose, Tools::HashList& hashes, Skeleton& skeleton,
                                 std::vector<std::string>* names);

}  // namespace Zent::Extract
