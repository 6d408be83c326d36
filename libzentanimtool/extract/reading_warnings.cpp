/*
 * Builds the warning texts for a document that was read: notes its reader left, signs of how its
 * joints were exported, and names that do not match the bind skeleton. documentWarnings looks at
 * the document alone and bindingWarnings compares it with a skeleton by name hash; both only
 * return texts, and WarningPrinter::print puts the document's name in front and leaves out lines
 * it has already printed. The transform check evaluates curves into the nodes and puts the old
 * values back afterwards. The export checks read the joints' curves, so documentWarnings has to
 * run before extractAnimation, which releases them.
 */
#include "libzentanimtool/extract/reading_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Extract {
namespace {

using Scene::Curve;
using Scene::Interpolation;
using Scene::Node;
using Scene::Transform;
using Scene::TransformType;

constexpr size_t LISTED_NAMES = 4;
constexpr double PI = 3.14159265358979323846;

// "a, b, c, d, ..." of the first few names.
std::string firstNames(const std::vector<std::string>& names) {
  // The dots appear only when names were left out: four names are listed in full, five end in ",
  // ...". No names give an empty text, so callers build their message only when there is something
  // to list.
  std::string text;
  for (size_t i = 0; i < names.size() && i < LISTED_NAMES; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > LISTED_NAMES) text += ", ...";
  return text;
}

// Stands in for a name where only its hash is known, as with the joints of a skeleton. Zero-padded
// to eight digits, so 0xBEEF becomes "0x0000BEEF"; those ten characters and the terminator fit the
// buffer.
std::string hexName(uint32_t hash) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", hash);
  return text;
}

std::string count(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// ---------------------------------------------------------------- Blender's decomposed order

bool isRotationSid(std::string_view sid) { return sid == "rotationX" || sid == "rotationY" || sid == "rotationZ"; }

// Blender's decomposed export: <scale sid="scale">, one to three <rotate
// sid="rotationZ|Y|X">, <translate sid="location">, in this order. Blender
// means location * rotations * scale; COLLADA composes in document order.
bool hasBlenderDecomposedOrder(const Node& node) {
  const auto& transforms = node.transforms;
  // Scale and translation plus one to three rotations make three to five transforms. The lower
  // bound also guarantees that front() and back() exist and are different transforms.
  if (transforms.size() < 3 || transforms.size() > 5) return false;
  const Transform& first = *transforms.front();
  const Transform& last = *transforms.back();
  if (first.type != TransformType::Scale || first.sid != "scale") return false;
  if (last.type != TransformType::Translate || last.sid != "location") return false;
  // Only the sids are checked here, not which rotation comes first: the comparison in
  // orderDifference keeps the rotations in the order found, so their order does not affect it.
  for (size_t i = 1; i + 1 < transforms.size(); ++i) {
    if (transforms[i]->type != TransformType::Rotate || !isRotationSid(transforms[i]->sid)) return false;
  }
  return true;
}

using Matrix = std::array<double, 16>;  // by columns

Matrix toDouble(const Scene::Matrix4& m) {
  Matrix result{};
  for (size_t i = 0; i < 16; ++i) result[i] = m[i];
  return result;
}

// Element (row, column) is at column * 4 + row, so the product a * b applies b first to a column
// vector. Sums are kept in double so that rounding in the products stays well below the 1e-5 that
// blenderOrderWarning tests against.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix result{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      result[column * 4 + row] = sum;
    }
  return result;
}

// Largest element difference between the document-order product and
// location * rotations * scale, at the transforms' current values.
double orderDifference(const Node& node) {
  // Expects the layout hasBlenderDecomposedOrder accepts, as it takes the first transform for the
  // scale and the last for the location. Example: scale 2, no turn and an offset of 1 along x give
  // an x translation of 2 in document order, where the offset is scaled too, but 1 in the meant
  // order, so the result is 1.
  const auto& transforms = node.transforms;
  Matrix written = toDouble(Scene::transformMatrix(*transforms.front()));
  for (size_t i = 1; i < transforms.size(); ++i) written = multiply(written, toDouble(Scene::transformMatrix(*transforms[i])));
  Matrix meant = toDouble(Scene::transformMatrix(*transforms.back()));
  for (size_t i = 1; i + 1 < transforms.size(); ++i) meant = multiply(meant, toDouble(Scene::transformMatrix(*transforms[i])));
  meant = multiply(meant, toDouble(Scene::transformMatrix(*transforms.front())));
  double largest = 0.0;
  for (size_t i = 0; i < 16; ++i) largest = std::max(largest, std::fabs(written[i] - meant[i]));
  return largest;
}

// The node's transform values, to put back after evaluating its curves.
class SavedValues {
 public:
  // Copies the values by transform index, so the node must outlive this object and keep its list
  // of transforms unchanged meanwhile. The node can be const because the transforms are reached
  // through pointers.
  explicit SavedValues(const Node& node) : node_(node) {
    for (const auto& transform : node.transforms) values_.push_back(transform->values);
  }
  ~SavedValues() {
    for (size_t i = 0; i < values_.size(); ++i) node_.transforms[i]->values = values_[i];
  }
  // A copy would write the saved values back a second time, at the end of its own life.
  SavedValues(const SavedValues&) = delete;
  SavedValues& operator=(const SavedValues&) = delete;

 private:
  const Node& node_;
  std::vector<std::vector<float>> values_;
};

// Every key time of the node's curves.
std::vector<float> keyTimesOf(const Node& node) {
  // The union over all transforms is needed because each curve may have its own keys, while the
  // matrices depend on all of them together. Only exactly equal times are merged; nearly equal
  // ones merely cost another evaluation.
  std::vector<float> times;
  for (const auto& transform : node.transforms) {
    if (!transform->animated) continue;
    for (size_t v = 0; v < transform->animated->valueCount(); ++v)
      if (const Curve* curve = transform->animated->curve(v)) times.insert(times.end(), curve->times.begin(), curve->times.end());
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// Largest difference over the static pose and every key of the node.
double largestOrderDifference(const Node& node) {
  // Must come before the first evaluate: evaluating overwrites the values that transformMatrix
  // reads, and the skeleton or clip extracted later would otherwise start from the pose of the
  // last key. The destructor restores them on return.
  const SavedValues saved(node);
  // Measured before any curve is evaluated, so a joint without animation is judged too, by its
  // static pose.
  double largest = orderDifference(node);
  for (float t : keyTimesOf(node)) {
    for (const auto& transform : node.transforms)
      if (transform->animated) transform->animated->evaluate(t);
    largest = std::max(largest, orderDifference(node));
  }
  return largest;
}

std::optional<std::string> blenderOrderWarning(const std::vector<Node*>& joints) {
  std::vector<std::string> names;
  double largest = 0.0;
  for (const Node* node : joints) {
    if (!hasBlenderDecomposedOrder(*node)) continue;
    // Having the layout is not enough for a warning: with unit scale and no turn, or with no
    // offset, both orders give the same matrix and the joint is not listed.
    const double difference = largestOrderDifference(*node);
    // The order matters only where a joint turns or scales with an offset.
    if (!(difference > 1e-5)) continue;
    names.push_back(node->name);
    largest = std::max(largest, difference);
  }
  if (names.empty()) return std::nullopt;
  char size[32];
  std::snprintf(size, sizeof size, "%.3g", largest);
  return "joints with Blender's decomposed transforms (scale, rotationZ, rotationY, rotationX, location): " +
         std::to_string(names.size()) + " (" + firstNames(names) +
         "); read in document order, as COLLADA composes them, their local matrices are up to " + size +
         " from the pose Blender shows (location * rotation * scale), a fault of Blender's COLLADA exporter; "
         "export with matrix transforms (Transformation Type: Matrix) or as glTF";
}

// ---------------------------------------------------------------- tangents in radians

// Blender writes the keys of rotation curves in degrees and their BEZIER
// control points' values in radians. A control point then lies near the
// key's value in radians rather than near the key's value; keys of a few
// degrees or less cannot tell the two apart and have no vote.
bool hasRadianTangents(const Curve& curve) {
  const size_t keys = curve.times.size();
  // The loop below indexes all three lists by key, so a curve with fewer values or tangents than
  // keys is turned down first.
  if (curve.values.size() < keys || curve.inTangents.size() < keys || curve.outTangents.size() < keys) return false;
  size_t votes = 0;
  size_t radians = 0;
  // Each control point votes for the reading it lies nearer to. A key of 90 is 1.571 in radians: a
  // control point at 1.6 is 0.03 from that and 88.4 from 90, so it votes for radians; one at 85
  // does not.
  const auto vote = [&](float value, float tangent) {
    if (!(std::fabs(value) >= 2.0f)) return;
    ++votes;
    const double inRadians = static_cast<double>(value) * PI / 180.0;
    if (std::fabs(tangent - inRadians) < std::fabs(static_cast<double>(tangent) - value)) ++radians;
  };
  // Segment k runs from key k to key k + 1, so the control points that shape it are the outgoing
  // one of its first key and the incoming one of its second. The outer tangents of the first and
  // last key shape no segment and are not asked.
  for (size_t k = 0; k + 1 < keys; ++k) {
    if (curve.interpolations[k] != Interpolation::Bezier) continue;
    vote(curve.values[k], curve.outTangents[k][1]);
    vote(curve.values[k + 1], curve.inTangents[k + 1][1]);
  }
  // Three quarters of the votes must agree, so a few handles that happen to lie near the radian
  // value do not decide: 3 of 4 pass (12 >= 12), 2 of 3 do not (8 < 9). Without the test for
  // votes, a curve with none would pass as 0 >= 0.
  return votes > 0 && 4 * radians >= 3 * votes;
}

// How far the curve strays from the straight line between its keys, at the
// middle of each BEZIER segment.
double largestSwing(const Curve& curve) {
  // Uses the curve's own evaluate, which returns the value and leaves the node alone, so no
  // SavedValues is needed. Keys of 0 and 90 give a line value of 45; a curve that reads 12 there
  // swings by 33.
  double largest = 0.0;
  for (size_t k = 0; k + 1 < curve.times.size(); ++k) {
    if (curve.interpolations[k] != Interpolation::Bezier) continue;
    const float middle = 0.5f * (curve.times[k] + curve.times[k + 1]);
    const double line = 0.5 * (static_cast<double>(curve.values[k]) + curve.values[k + 1]);
    largest = std::max(largest, std::fabs(curve.evaluate(middle) - line));
  }
  return largest;
}

std::optional<std::string> radianTangentWarning(const std::vector<Node*>& joints) {
  std::vector<std::string> names;
  size_t curves = 0;
  double swing = 0.0;
  for (const Node* node : joints) {
    bool counted = false;
    for (const auto& transform : node->transforms) {
      if (transform->type != TransformType::Rotate || !transform->animated || transform->animated->valueCount() < 4)
        continue;
      // A rotate transform holds its axis in values 0 to 2 and the angle in value 3; only the
      // angle is in degrees, hence the test for four values above.
      const Curve* angle = transform->animated->curve(3);
      if (angle == nullptr || !hasRadianTangents(*angle)) continue;
      ++curves;
      swing = std::max(swing, largestSwing(*angle));
      // Curves are counted singly but the joint is named once: three such curves on one joint add
      // 3 to the curve count and 1 to the joint count.
      if (!counted) names.push_back(node->name);
      counted = true;
    }
  }
  if (curves == 0) return std::nullopt;
  char size[32];
  std::snprintf(size, sizeof size, "%.3g", swing);
  return "BEZIER rotation curves with their keys in degrees but their tangents in radians, as Blender's COLLADA "
         "exporter writes them: " + std::to_string(curves) + " on " + count(names.size(), "joint", "joints") + " (" +
         firstNames(names) + "); between keys they swing up to " + size +
         " degrees away from the keys' motion, which the clip, sampled at the keys, does not show; export matrix "
         "transforms sampled at every frame, or glTF";
}

}  // namespace

std::vector<std::string> documentWarnings(const Scene::Document& document, const std::vector<Scene::Node*>& joints,
                                          WarningUse use) {
  // The reader's own notes come first, then the export checks. A skeleton leaves out what concerns
  // animation only, including the tangents, but still gets the order warning, because the order of
  // the transforms changes the base pose too.
  std::vector<std::string> warnings;
  for (const Scene::ReadingWarning& warning : document.warnings())
    if (use == WarningUse::Animation || !warning.animationOnly) warnings.push_back(warning.text);
  if (std::optional<std::string> order = blenderOrderWarning(joints)) warnings.push_back(std::move(*order));
  if (use == WarningUse::Animation)
    if (std::optional<std::string> tangents = radianTangentWarning(joints)) warnings.push_back(std::move(*tangents));
  return warnings;
}

std::vector<std::string> bindingWarnings(const Scene::Document& document, const std::vector<Scene::Node*>& joints,
                                         const Tools::Skeleton& bindSkeleton) {
  std::vector<std::string> warnings;
  // Names are hashed without being recorded: warnings do not add to the
  // hash log.
  const std::unordered_set<uint32_t> bindJoints(bindSkeleton.jointNameHashes.begin(), bindSkeleton.jointNameHashes.end());
  std::unordered_set<uint32_t> documentJoints;
  std::vector<std::string> notInSkeleton;
  for (const Node* node : joints) {
    const uint32_t hash = Tools::nameHash(node->name);
    documentJoints.insert(hash);
    if (!bindJoints.count(hash)) notInSkeleton.push_back(node->name);
  }
  // The skeleton stores only hashes, so its joints missing from the document can be listed just as
  // hex numbers, while the document's joints above keep their names.
  std::vector<std::string> notInDocument;
  for (uint32_t hash : bindSkeleton.jointNameHashes)
    if (!documentJoints.count(hash)) notInDocument.push_back(hexName(hash));
  // Skeleton joints that the document does have: 60 joints with 12 missing leave 48.
  const size_t shared = bindSkeleton.jointNameHashes.size() - notInDocument.size();

  // With nothing shared, one message replaces the two lists, which would merely name every joint
  // on both sides. If either side has no joints at all, the lists below are used, and only the
  // side that has joints is reported.
  if (shared == 0 && !joints.empty() && !bindSkeleton.jointNameHashes.empty()) {
    warnings.push_back("none of the document's " + count(joints.size(), "joint", "joints") + " (" +
                       firstNames(notInSkeleton) + ") is one of the skeleton's " +
                       count(bindSkeleton.jointNameHashes.size(), "joint", "joints") +
                       ": no joint is animated; is the skeleton that of another rig?");
  } else {
    if (!notInSkeleton.empty())
      warnings.push_back("joints of the document that are not in the skeleton and not compiled: " +
                         std::to_string(notInSkeleton.size()) + " of " + std::to_string(joints.size()) + " (" +
                         firstNames(notInSkeleton) + ")");
    if (!notInDocument.empty())
      warnings.push_back("joints of the skeleton that are not in the document and keep the bind pose: " +
                         std::to_string(notInDocument.size()) + " of " +
                         std::to_string(bindSkeleton.jointNameHashes.size()) + " (name hashes " +
                         firstNames(notInDocument) + ")");
  }

  // User channels: bound by (morph controller, target geometry) names.
  struct Weight {
    // The two hashes are compared with nodeNameHash and channelNameHash of a user channel: the
    // controller's name and the target geometry's name. The readable name is kept for the message.
    uint32_t node;
    uint32_t channel;
    std::string name;
  };
  std::vector<Weight> weights;
  std::vector<std::pair<uint32_t, std::string>> knownNames;
  for (const Scene::Controller& controller : document.controllers()) {
    if (!controller.isMorph) continue;
    knownNames.emplace_back(Tools::nameHash(controller.name), controller.name);
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry) continue;
      // Recorded before the weight is looked at, so that a channel whose target exists but is not
      // animated can still be shown by name.
      knownNames.emplace_back(Tools::nameHash(target.geometry->name), target.geometry->name);
      if (target.weight)
        weights.push_back({Tools::nameHash(controller.name), Tools::nameHash(target.geometry->name),
                           controller.name + "." + target.geometry->name});
    }
  }
  // Turns a channel's hash back into text where the document knows the name; a channel of some
  // other rig is shown in hex.
  const auto nameOf = [&](uint32_t hash) {
    for (const auto& [known, name] : knownNames)
      if (known == hash) return name;
    return hexName(hash);
  };
  std::vector<std::string> unanimated;
  for (const Tools::UserChannel& channel : bindSkeleton.userChannels) {
    // Both hashes must match, since different controllers may have targets of the same name.
    const bool animated = std::any_of(weights.begin(), weights.end(), [&](const Weight& weight) {
      return weight.node == channel.nodeNameHash && weight.channel == channel.channelNameHash;
    });
    if (!animated) unanimated.push_back(nameOf(channel.nodeNameHash) + "." + nameOf(channel.channelNameHash));
  }
  // The opposite direction of the check above: a weight no channel takes is lost from the clip,
  // whereas a channel without a weight is kept at 0.
  std::vector<std::string> untaken;
  for (const Weight& weight : weights) {
    const bool taken = std::any_of(bindSkeleton.userChannels.begin(), bindSkeleton.userChannels.end(),
                                   [&](const Tools::UserChannel& channel) {
                                     return weight.node == channel.nodeNameHash && weight.channel == channel.channelNameHash;
                                   });
    if (!taken) untaken.push_back(weight.name);
  }
  if (!unanimated.empty())
    warnings.push_back("user channels of the skeleton that nothing in the document animates (they stay 0): " +
                       std::to_string(unanimated.size()) + " of " + std::to_string(bindSkeleton.userChannels.size()) +
                       " (" + firstNames(unanimated) + ")");
  if (!untaken.empty())
    warnings.push_back("morph weights that the document animates but no user channel of the skeleton takes: " +
                       std::to_string(untaken.size()) + " (" + firstNames(untaken) +
                       "); a -userchannels line <controller>.<target> takes one");
  return warnings;
}

void WarningPrinter::print(const std::string& documentName, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // The document's name is part of what is remembered: the same text for two documents is
    // printed twice, but a document checked again through the same printer stays quiet.
    const std::string line = documentName + ": " + text;
    if (!printed_.insert(line).second) continue;
    // The line is passed as an argument and not as the format, because names from the document may
    // contain percent signs.
    Tools::warningMessage("Warning: %s\n", line.c_str());
  }
}

}  // namespace Zent::Extract
