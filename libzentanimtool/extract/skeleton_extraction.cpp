#include "libzentanimtool/extract/skeleton_extraction.h"

#include <unordered_map>
#include <unordered_set>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/extract/matrix_decomposition.h"

namespace Zent::Extract {
namespace {

// The walk of collectJoints as an explicit stack, so that a deep hierarchy
// (instanced node chains can be deeper than the XML nesting) cannot exhaust
// the call stack. Children are visited from last to first and a node is
// emitted after its children; the caller reverses the list into pre-order.
struct WalkFrame {
  Node* node;
  bool jointAbove;       // a joint among the node's ancestors
  size_t childrenLeft;   // children still to visit, taken from the back
  bool selectedBelow;    // a selected node among the visited descendants
};

}  // namespace

std::vector<Node*> collectJoints(Node* root, const std::vector<std::string>& excluded,
                                 std::vector<std::string>* unmatched) {
  std::vector<Node*> postOrder;
  if (!root) return postOrder;
  const std::unordered_set<std::string> excludedNames(excluded.begin(), excluded.end());
  std::unordered_set<std::string> matched;
  std::vector<WalkFrame> stack;
  stack.push_back({root, false, root->children.size(), false});
  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    if (frame.childrenLeft > 0) {
      --frame.childrenLeft;
      Node* child = frame.node->children[frame.childrenLeft];
      // An excluded node takes everything below it along.
      if (!excludedNames.empty() && excludedNames.count(child->name)) {
        matched.insert(child->name);
        continue;
      }
      stack.push_back({child, frame.jointAbove || frame.node->isJoint, child->children.size(), false});
      continue;
    }
    // A plain node is kept only between joints: a joint above it and a
    // selected node below it.
    bool selected = frame.node->isJoint || (frame.jointAbove && frame.selectedBelow);
    if (selected) postOrder.push_back(frame.node);
    bool subtreeSelected = selected || frame.selectedBelow;
    stack.pop_back();
    if (!stack.empty() && subtreeSelected) stack.back().selectedBelow = true;
  }
  if (unmatched) {
    unmatched->clear();
    for (const std::string& name : excluded)
      if (!matched.count(name)) unmatched->push_back(name);
  }
  return {postOrder.rbegin(), postOrder.rend()};
}

void printJointHierarchy(const std::vector<Node*>& nodes, const std::function<uint32_t(const std::string&)>& hashOf) {
  std::unordered_set<const Node*> listed(nodes.begin(), nodes.end());
  // listedUpTo[n]: listed nodes on the first-parent chain from n up, n
  // included; memoised so that a deep chain costs linear time.
  std::unordered_map<const Node*, size_t> listedUpTo;
  auto countListed = [&](const Node* start) {
    std::vector<const Node*> chain;
    size_t count = 0;
    for (const Node* n = start; n; n = n->parents.empty() ? nullptr : n->parents.front()) {
      auto known = listedUpTo.find(n);
      if (known != listedUpTo.end()) {
        count = known->second;
        break;
      }
      chain.push_back(n);
    }
    for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
      count += listed.count(*n);
      listedUpTo[*n] = count;
    }
    return count;
  };

  Tools::outputMessage("\n");
  Tools::outputMessage(" Joint Hierarchy:\n");
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node* parent = nodes[i]->parents.empty() ? nullptr : nodes[i]->parents.front();
    size_t depth = countListed(parent);
    std::string indent(2 * depth + 2, ' ');
    uint32_t hash = hashOf(nodes[i]->name);
    Tools::outputMessage(" %zu%s%s = 0x%x\n", i, indent.c_str(), nodes[i]->name.c_str(), hash);
  }
  Tools::outputMessage("\n");
}

ExtractedSkeleton extractSkeletonFromDocument(const Scene::Document& document, const ExtractionSettings& settings,
                                              Tools::HashList& hashes) {
  Node* root = document.sceneRoot();
  if (!root) Tools::raiseError("skeleton(68)");

  std::vector<std::string> unmatched;
  std::vector<Node*> nodes = collectJoints(root, settings.excludedJoints, &unmatched);
  // A name that excludes nothing is most likely misspelt.
  for (const std::string& name : unmatched)
    Tools::warningMessage("Warning: no node named '%s' to exclude; the skeleton keeps every joint it would have\n",
                          name.c_str());
  // The listing records every name a second time, each just before its line:
  // a clash with a name of an earlier mode stops the run within the listing.
  if (settings.verbose) printJointHierarchy(nodes, [&](const std::string& name) { return hashes.hashName(name); });

  ExtractedSkeleton extracted;
  Skeleton& skeleton = extracted.skeleton;
  extracted.jointNames.reserve(nodes.size());

  skeleton.parentIndices.assign(nodes.size(), -1);
  skeleton.basePose.assign(nodes.size(), JointTransform{});
  skeleton.scaleCompensate.assign(nodes.size(), false);
  skeleton.jointNameHashes.assign(nodes.size(), 0);

  std::unordered_map<uint32_t, size_t> firstJointWithHash;
  for (size_t j = 0; j < nodes.size(); ++j) {
    Node* node = nodes[j];
    for (const auto& transform : node->transforms) {
      if (transform->animated && transform->animated->hasCurves()) transform->animated->evaluate(settings.basePoseTime);
    }
    if (!node->isJoint) {
      Tools::outputMessage("Warning: Intermediate Node %s added to joint hierarchy as it is parent to required joints.\n",
                           node->name.c_str());
    }
    skeleton.basePose[j] = decomposeMatrix(node->localMatrix());
    skeleton.scaleCompensate[j] = Scene::segmentScaleCompensateValue(node->segmentScaleCompensate);

    uint32_t hash = hashes.hashName(node->name);
    auto [earlier, inserted] = firstJointWithHash.emplace(hash, j);
    if (!inserted) {
      Tools::errorMessage("Joint name hash collision between '%s' and '%s'.", nodes[earlier->second]->name.c_str(),
                          node->name.c_str());
      Tools::raiseError("skeleton(128)");
    }
    skeleton.jointNameHashes[j] = hash;
    extracted.jointNames.push_back(node->name);
  }

  skeleton.locomotionJointIndex = 0;
  const std::string& locomotionJoint = settings.locomotionJoint;
  if (!locomotionJoint.empty()) {
    uint32_t hash = hashes.hashName(locomotionJoint);
    auto found = firstJointWithHash.find(hash);
    if (found == firstJointWithHash.end()) {
      Tools::errorMessage("Failed to find locomotion joint: %s\n", locomotionJoint.c_str());
      Tools::raiseError("skeleton(156)");
    }
    skeleton.locomotionJointIndex = static_cast<int32_t>(found->second);
  }

  std::unordered_map<const Node*, size_t> indexOf;
  for (size_t j = 0; j < nodes.size(); ++j) indexOf.emplace(nodes[j], j);
  size_t rootCount = 0;
  for (size_t j = 0; j < nodes.size(); ++j) {
    const Node* parent = nodes[j]->parents.empty() ? nullptr : nodes[j]->parents.front();
    auto found = parent ? indexOf.find(parent) : indexOf.end();
    if (found != indexOf.end()) {
      skeleton.parentIndices[j] = static_cast<int32_t>(found->second);
    } else {
      ++rootCount;
    }
  }
  if (rootCount > 1) {
    for (size_t j = 0; j < nodes.size(); ++j) {
      if (skeleton.parentIndices[j] == -1)
        Tools::outputMessage("Warning: Multiple Root Joints Detected: %s\n", nodes[j]->name.c_str());
    }
  }
  skeleton.numJoints = static_cast<uint32_t>(nodes.size());
  return extracted;
}

}  // namespace Zent::Extract
