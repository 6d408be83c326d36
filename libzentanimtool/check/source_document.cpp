/*
 * Binds a loaded scene document to a skeleton by name hash and evaluates the bound parts at any
 * time. The constructor does all the matching: it fills one slot per bind joint and per user
 * channel, leaves null where the document has no counterpart, and gathers the key times of the
 * bound curves along the way. Evaluation then walks those slots and writes only the bound entries.
 * It works by setting the document's animated objects to the requested time and reading them back,
 * so calls on one instance share that state and must not overlap.
 */
#include "libzentanimtool/check/source_document.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/extract/skeleton_extraction.h"
#include "libzentanimtool/import/load_scene.h"

namespace Zent::Check {
namespace {

// Curves of one sampler (the 16 of a matrix) share their key times: each
// list is added once.
void addKeyTimes(const Scene::AnimatedObject& object, std::vector<float>& times,
                 std::unordered_set<const std::vector<float>*>& added) {
  for (size_t v = 0; v < object.valueCount(); ++v) {
    const Scene::Curve* curve = object.curve(v);
    // Lists are told apart by address, not content, so equal lists of different samplers are both
    // appended here; the constructor's sort and unique remove the repeats.
    if (curve == nullptr || !added.insert(&curve->times.list()).second) continue;
    times.insert(times.end(), curve->times.begin(), curve->times.end());
  }
}

bool hasStepSegment(const Scene::AnimatedObject& object) {
  for (size_t v = 0; v < object.valueCount(); ++v) {
    const Scene::Curve* curve = object.curve(v);
    if (curve == nullptr) continue;
    // The last key starts no segment, so its interpolation is ignored: a curve with a single Step
    // key has no step. Writing k + 1 < size also keeps an empty list from wrapping around.
    for (size_t k = 0; k + 1 < curve->interpolations.size(); ++k)
      if (curve->interpolations[k] == Scene::Interpolation::Step) return true;
  }
  return false;
}

}  // namespace

SourceDocument::SourceDocument(const std::string& path, const std::string& animation, const Tools::Skeleton& bind,
                               const char* failureLine, const char* identifier,
                               const std::vector<std::string>& excludedJoints)
    : path_(path), document_(std::make_unique<Scene::Document>()) {
  if (!Import::loadSceneDocument(path, *document_, animation)) {
    Tools::reasonMessage("%s\n", document_->lastError().c_str());
    Tools::errorMessage("%s%s\n", failureLine, path.c_str());
    Tools::raiseError(identifier);
  }

  // Joints: the scene's joint selection, matched to the bind skeleton by the
  // name hash (a later joint of one name replaces an earlier one).
  if (Scene::Node* root = document_->sceneRoot()) documentJoints_ = Extract::collectJoints(root, excludedJoints);
  std::unordered_map<uint32_t, Scene::Node*> byHash;
  for (Scene::Node* node : documentJoints_) byHash[Tools::nameHash(node->name)] = node;
  std::unordered_map<uint32_t, size_t> bindJoints;
  for (size_t j = 0; j < bind.jointNameHashes.size(); ++j) bindJoints.emplace(bind.jointNameHashes[j], j);
  // Unmatched joints are only collected here, not refused; what to do about them is left to the
  // caller.
  for (Scene::Node* node : documentJoints_)
    if (!bindJoints.count(Tools::nameHash(node->name))) jointsNotInSkeleton_.push_back(node->name);

  // Shared by the joints and the user channels below, so a key list used by both is still added
  // once.
  std::unordered_set<const std::vector<float>*> addedTimes;
  joints_.resize(bind.jointNameHashes.size());
  for (size_t j = 0; j < joints_.size(); ++j) {
    auto found = byHash.find(bind.jointNameHashes[j]);
    // The slot keeps its null node, which evaluate skips. The fallback name gives index and hash:
    // joint 3 with hash 0x1A2B becomes "joint 3 (0x00001A2B)".
    if (found == byHash.end()) {
      char text[48];
      std::snprintf(text, sizeof text, "joint %zu (0x%08X)", j, bind.jointNameHashes[j]);
      jointNames_.emplace_back(text);
      continue;
    }
    BoundJoint& joint = joints_[j];
    joint.node = found->second;
    jointNames_.push_back(joint.node->name);
    for (const auto& transform : joint.node->transforms) {
      // Transforms without curves are constant and need no evaluation per sample; they still count
      // in the node's matrix.
      if (!transform->animated || !transform->animated->hasCurves()) continue;
      joint.animated.push_back(transform->animated.get());
      addKeyTimes(*transform->animated, keyTimes_, addedTimes);
      hasSteps_ = hasSteps_ || hasStepSegment(*transform->animated);
    }
    // Made for joints without curves too, because evaluate reads the matrix of every bound joint.
    joint.matrix.emplace(*joint.node);
  }

  // User channels: a morph weight is named by its controller and its target
  // geometry; a later match replaces an earlier one.
  channels_.assign(bind.userChannels.size(), nullptr);
  userChannelNames_.assign(bind.userChannels.size(), std::string());
  // Channels are named after their morph target also when it is not
  // animated.
  for (const Scene::Controller& controller : document_->controllers()) {
    if (!controller.isMorph) continue;
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry) continue;
      const uint32_t node = Tools::nameHash(controller.name);
      const uint32_t channel = Tools::nameHash(target.geometry->name);
      for (size_t c = 0; c < channels_.size(); ++c) {
        // Both hashes must match, as the same target name can occur under several controllers.
        // Controller "face" with target "smile" names its channel "face/smile".
        if (bind.userChannels[c].nodeNameHash != node || bind.userChannels[c].channelNameHash != channel) continue;
        userChannelNames_[c] = controller.name + "/" + target.geometry->name;
        // A target without a weight object names the channel but binds nothing, so evaluate leaves
        // its value alone.
        if (target.weight) channels_[c] = target.weight;
      }
    }
  }
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (channels_[c] != nullptr) {
      // evaluate reads value(0) alone, so a weight with any other number of values is refused
      // here.
      if (channels_[c]->valueCount() != 1) {
        Tools::errorMessage("Error: user channel '%s' of %s is driven by %zu values, not one; the check cannot judge it\n",
                            userChannelNames_[c].c_str(), path.c_str(), channels_[c]->valueCount());
        Tools::raiseError(ERROR_CANNOT_JUDGE);
      }
      addKeyTimes(*channels_[c], keyTimes_, addedTimes);
      hasSteps_ = hasSteps_ || hasStepSegment(*channels_[c]);
      continue;
    }
    if (!userChannelNames_[c].empty()) continue;
    char text[48];
    std::snprintf(text, sizeof text, "channel %zu (0x%08X)", c, bind.userChannels[c].channelNameHash);
    userChannelNames_[c] = text;
  }
  // unique drops only neighbouring equals, hence the sort first. The comparison is exact: times
  // that differ in the last bit both stay.
  std::sort(keyTimes_.begin(), keyTimes_.end());
  keyTimes_.erase(std::unique(keyTimes_.begin(), keyTimes_.end()), keyTimes_.end());
  // A chosen clip covers its span of the document's time line: from its
  // start (where it begins, key or not) to its end.
  if (const std::optional<Scene::TimeSpan>& span = document_->sampleSpan()) {
    // The strict comparisons drop keys on the bounds, since the bounds are added themselves; the
    // list stays ascending without repeats. Keys 0, 1, 2, 3 with a span from 0.5 to 2 give 0.5, 1,
    // 2. An open end keeps all later keys, and an end not after the start leaves the start alone.
    std::vector<float> within{span->start};
    for (float t : keyTimes_)
      if (t > span->start && (!span->end || t < *span->end)) within.push_back(t);
    if (span->end && *span->end > span->start) within.push_back(*span->end);
    keyTimes_ = std::move(within);
  }
}

SourceDocument::~SourceDocument() = default;

bool SourceDocument::animatesAnything() const {
  // A bound joint counts even when none of its transforms has curves.
  return std::any_of(joints_.begin(), joints_.end(), [](const BoundJoint& joint) { return joint.node != nullptr; }) ||
         std::any_of(channels_.begin(), channels_.end(), [](const Scene::AnimatedObject* c) { return c != nullptr; });
}

void SourceDocument::evaluate(float t, std::vector<Matrix4d>& localMatrices, std::vector<double>& userValues) {
  for (size_t j = 0; j < joints_.size() && j < localMatrices.size(); ++j) {
    BoundJoint& joint = joints_[j];
    if (joint.node == nullptr) continue;
    // The objects must be set to t before the matrix is read: matrix() takes no time and uses the
    // values they hold.
    for (Scene::AnimatedObject* object : joint.animated) object->evaluate(t);
    const Scene::Matrix4 m = joint.matrix->matrix();
    for (size_t i = 0; i < 16; ++i) localMatrices[j][i] = m[i];
  }
  for (size_t c = 0; c < channels_.size() && c < userValues.size(); ++c) {
    // The caller's value stays in place for an unbound channel, so it has to be preset to whatever
    // default is wanted.
    if (channels_[c] == nullptr) continue;
    channels_[c]->evaluate(t);
    userValues[c] = channels_[c]->value(0);
  }
}

}  // namespace Zent::Check
