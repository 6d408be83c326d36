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
// between joints). A node named in `excluded` is left out with every node
// below it (control and IK bones, with their children, say); a plain node is
// then kept only when joints that are not left out lie below it. The names
// of `excluded` that no node of the scene has go to `unmatched`.
std::vector<Node*> collectJoints(Node* root, const std::vector<std::string>& excluded = {},
                                 std::vector<std::string>* unmatched = nullptr);

// The verbose listing of the selected nodes with their name hashes. It only
// prints: the names are recorded when the extraction hashes them.
void printJointHierarchy(const std::vector<Node*>& nodes);

// Joint names, the locomotion joint name and user-channel names are hashed
// through hashes (the compile's hash list). The joints of excludedJoints are
// left out as collectJoints leaves them out; a name that matches no node is
// a warning on standard error.
void extractSkeletonFromDocument(const Scene::Document& document, const std::string& locomotionJoint,
                                 float basePoseTime, bool verbose, Tools::HashList& hashes, Skeleton& skeleton,
                                 std::vector<std::string>* names,
                                 const std::vector<std::string>& excludedJoints = {});

}  // namespace Zent::Extract
