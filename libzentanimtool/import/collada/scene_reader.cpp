/*
 * Turns the instantiated visual scene into Node objects owned by context.content. readVisualScene
 * resolves the url and hands the element to SceneBuilder, whose nodeFor and readContent call each
 * other down the tree, converting transforms and following instance_node references. An element
 * placed several times becomes one shared Node, so the result is a graph without cycles rather
 * than a strict tree. Once the root is complete, checkExpandedSize measures that graph as if every
 * placement were a separate node.
 */
#include "libzentanimtool/import/collada/scene_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/number_text.h"
#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

// Far beyond any skeleton; keeps recursion here and in the users of the tree
// within the stack, and walks of the tree short, also when instance_node
// places one subtree many times.
constexpr size_t MAX_NODE_DEPTH = 1000;
// Sharing lets a small document expand enormously: twenty nodes, each but the last placing the
// next one twice, come to 2^20 - 1 = 1048575 placements, which is over this limit.
constexpr uint64_t MAX_NODE_PLACEMENTS = 1000000;

// Ties an element name to its transform type and to the exact number of values its text must hold.
struct TransformKind {
  std::string_view element;
  TransformType type;
  size_t valueCount;
};

constexpr std::array<TransformKind, 6> TRANSFORM_KINDS{{
    {"matrix", TransformType::Matrix, 16},
    {"translate", TransformType::Translate, 3},
    {"rotate", TransformType::Rotate, 4},
    {"scale", TransformType::Scale, 3},
    {"skew", TransformType::Skew, 7},
    {"lookat", TransformType::LookAt, 9},
}};

const TransformKind* transformKind(const XmlElement* element) {
  for (const TransformKind& kind : TRANSFORM_KINDS) {
    if (elementName(element) == kind.element) return &kind;
  }
  return nullptr;
}

// The count must match exactly: a <matrix> with 15 numbers fails with "needs 16 numbers but holds
// 15".
std::unique_ptr<Transform> readTransform(const XmlElement* element, const TransformKind& kind) {
  auto transform = std::make_unique<Transform>();
  transform->type = kind.type;
  transform->sid = std::string(attributeOr(element, "sid", ""));
  std::string problem = parseFloats(elementText(element), transform->values);
  if (!problem.empty()) failAt(element, problem);
  if (transform->values.size() != kind.valueCount) {
    failAt(element, "needs " + std::to_string(kind.valueCount) + " numbers but holds " +
                        std::to_string(transform->values.size()));
  }
  return transform;
}

// <extra> without a type (or with an empty one), <technique profile="MAYA">,
// <segment_scale_compensate>: its text without surrounding white space.
std::optional<std::string> mayaSegmentScaleCompensate(const XmlElement* nodeElement) {
  // The first matching parameter in document order wins, even if its text is empty; nullopt means
  // that none was found.
  for (const XmlElement* extra = firstChildElement(nodeElement); extra != nullptr; extra = nextSiblingElement(extra)) {
    if (!isElement(extra, "extra") || !attributeOr(extra, "type", "").empty()) continue;
    for (const XmlElement* technique = firstChildElement(extra); technique != nullptr;
         technique = nextSiblingElement(technique)) {
      if (!isElement(technique, "technique") || attributeOr(technique, "profile", "") != "MAYA") continue;
      if (const XmlElement* parameter = firstChildElement(technique, "segment_scale_compensate")) {
        return std::string(trimXmlSpace(elementText(parameter)));
      }
    }
  }
  return std::nullopt;
}

// Builds one scene per instance: built_ and finished_ keep their entries between nodes, and
// checkExpandedSize relies on the root being the last entry of finished_.
class SceneBuilder {
 public:
  explicit SceneBuilder(LoadContext& context) : context_(context) {}

  Node* buildRoot(const XmlElement* visualScene) {
    Node& root = newNode();
    root.id = std::string(attributeOr(visualScene, "id", ""));
    root.name = nameOrId(visualScene);
    forEachChildElement(visualScene, [&](const XmlElement* child) {
      if (isElement(child, "node")) root.children.push_back(nodeFor(child, root, 1));
    });
    // The root joins finished_ only after its children, and the size check must come after this
    // line.
    finished_.push_back(&root);
    checkExpandedSize(visualScene);
    return &root;
  }

 private:
  // Each Node is allocated on its own, so references and pointers to it stay valid while
  // content.nodes grows during the recursion.
  Node& newNode() {
    context_.content.nodes.push_back(std::make_unique<Node>());
    return *context_.content.nodes.back();
  }

  // The one Node of a <node> element; an element placed several times (by
  // instance_node) is one Node with several parents, the first placement first.
  Node* nodeFor(const XmlElement* element, Node& parent, size_t depth) {
    if (depth > MAX_NODE_DEPTH) failAt(element, "nodes nest deeper than " + std::to_string(MAX_NODE_DEPTH) + " levels");
    // Must come before the built_ lookup. A node enters built_ before its content is read, so a
    // cycle would otherwise pass for an ordinary second placement and link the node below itself.
    if (inProgress_.count(element) != 0) failAt(element, "instance_node places this node inside itself");
    if (auto found = built_.find(element); found != built_.end()) {
      // The subtree is not read again, so its depth under this parent goes unchecked here;
      // checkExpandedSize covers that. A parent that places the element twice is listed twice.
      found->second->parents.push_back(&parent);
      return found->second;
    }
    Node& node = newNode();
    built_.emplace(element, &node);
    node.id = std::string(attributeOr(element, "id", ""));
    node.sid = std::string(attributeOr(element, "sid", ""));
    node.name = nameOrId(element);
    node.isJoint = attributeOr(element, "type", "NODE") == "JOINT";
    node.parents.push_back(&parent);
    inProgress_.insert(element);
    readContent(element, node, depth);
    inProgress_.erase(element);
    finished_.push_back(&node);
    return &node;
  }

  // Depth and node count of the tree as its users walk it, every placement
  // of a shared node counted. Nodes finish after all their children, so one
  // pass in finishing order sees every child before its parents.
  void checkExpandedSize(const XmlElement* visualScene) {
    // The node itself counts in both numbers, so a leaf is {1, 1}.
    struct Size {
      size_t depth;
      uint64_t placements;
    };
    std::unordered_map<const Node*, Size> sizes;
    for (const Node* node : finished_) {
      Size size{1, 1};
      for (const Node* child : node->children) {
        const Size& below = sizes.at(child);
        size.depth = std::max(size.depth, below.depth + 1);
        // Capping at one past the limit still shows that the limit was passed, and keeps the sums
        // from overflowing however often sharing doubles them.
        size.placements = std::min(size.placements + below.placements, MAX_NODE_PLACEMENTS + 1);
      }
      sizes.emplace(node, size);
    }
    const Size& whole = sizes.at(finished_.back());
    // The scene root adds one level above the nodes, hence the + 1. This catches what nodeFor
    // cannot: a 600-level subtree first placed at the top and then again below a 600-level chain
    // passes there but is 1200 levels deep when expanded.
    if (whole.depth > MAX_NODE_DEPTH + 1) {
      failAt(visualScene, "instance_node nests nodes deeper than " + std::to_string(MAX_NODE_DEPTH) + " levels");
    }
    if (whole.placements > MAX_NODE_PLACEMENTS) {
      failAt(visualScene, "instance_node places more than " + std::to_string(MAX_NODE_PLACEMENTS) + " nodes");
    }
  }

  void readContent(const XmlElement* element, Node& node, size_t depth) {
    forEachChildElement(element, [&](const XmlElement* child) {
      if (const TransformKind* kind = transformKind(child)) {
        node.transforms.push_back(readTransform(child, *kind));
        // Lets later readers get from a transform's XML element to its Transform, whose address
        // does not change when the node's list grows.
        context_.transforms.emplace(child, node.transforms.back().get());
      } else if (isElement(child, "node")) {
        node.children.push_back(nodeFor(child, node, depth + 1));
      } else if (isElement(child, "instance_node")) {
        std::string_view url = attributeOr(child, "url", "");
        const XmlElement* target = context_.ids.resolveUrl(url);
        if (!isElement(target, "node")) failAt(child, "url '" + std::string(url) + "' names no <node> of the document");
        // An instanced node joins the same list as nested ones, so the children keep document
        // order.
        node.children.push_back(nodeFor(target, node, depth + 1));
      }
    });
    node.segmentScaleCompensate = mayaSegmentScaleCompensate(element);
  }

  LoadContext& context_;
  std::unordered_map<const XmlElement*, Node*> built_;
  std::unordered_set<const XmlElement*> inProgress_;
  std::vector<const Node*> finished_;  // in the order their subtrees were complete
};

}  // namespace

void readVisualScene(const XmlElement* collada, LoadContext& context) {
  const XmlElement* scene = firstChildElement(collada, "scene");
  const XmlElement* instance = scene != nullptr ? firstChildElement(scene, "instance_visual_scene") : nullptr;
  // A document that instantiates no visual scene is not an error; the root is left as it was.
  if (instance == nullptr) return;
  std::string_view url = attributeOr(instance, "url", "");
  const XmlElement* visualScene = context.ids.resolveUrl(url);
  if (!isElement(visualScene, "visual_scene")) {
    failAt(instance, "url '" + std::string(url) + "' names no <visual_scene> of the document");
  }
  context.content.root = SceneBuilder(context).buildRoot(visualScene);
}

}  // namespace Zent::Collada
