/*
 * Loads the source document, and a base document if a path is given, and extracts from each an
 * animation for the bind skeleton. Both go through the same steps: load, extract, then refuse
 * joints the skeleton does not have. Joints and user channels are matched by name hash, and their
 * readable names come from the source document alone. The source must be finished first, because
 * the size of its keys goes into the extraction of the base.
 */
#include "libzentanimtool/check/reference.h"

#include <cstdio>
#include <unordered_map>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/check/check_errors.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace Zent::Check {
namespace {

// The document's own skeleton and joint names stay beside the animation, since the joint check and
// the naming need them afterwards.
struct Extracted {
  Tools::Animation animation;
  Extract::ExtractedSkeleton scene;
};

// heldKeyBytes: the keys of the source, held while its base is sampled.
Extracted extract(Scene::Document& document, const Tools::Skeleton& bind, const std::vector<std::string>& excluded,
                  uint64_t heldKeyBytes = 0) {
  Extracted result;
  Tools::HashList hashes;  // names are checked against each other as in a compile
  Extract::ExtractionSettings settings;
  settings.limits.heldKeyBytes = heldKeyBytes;
  settings.excludedJoints = excluded;
  // The skeleton comes first because the animation is extracted with it, and both calls share one
  // hash list.
  result.scene = Extract::extractSkeletonFromDocument(document, settings, hashes);
  result.animation = Extract::extractAnimation(document, bind, result.scene.skeleton, settings, hashes);
  return result;
}

// The check runs one way: a document joint unknown to the skeleton raises an error at the first
// one found, while a skeleton joint absent from the document is accepted and later gets a made-up
// name.
void requireJointsInSkeleton(const Extracted& extracted, const Tools::Skeleton& bind, const std::string& path) {
  std::unordered_map<uint32_t, size_t> bindJoints;
  for (size_t j = 0; j < bind.jointNameHashes.size(); ++j) bindJoints.emplace(bind.jointNameHashes[j], j);
  for (size_t j = 0; j < extracted.scene.skeleton.jointNameHashes.size(); ++j) {
    if (bindJoints.count(extracted.scene.skeleton.jointNameHashes[j])) continue;
    // The list of names may be shorter than the list of hashes. The conditional yields a temporary
    // string, which the reference keeps alive to the end of the loop body.
    const std::string& name = j < extracted.scene.jointNames.size() ? extracted.scene.jointNames[j] : std::string("?");
    Tools::errorMessage("Error: joint '%s' of %s is not in the skeleton (name hash 0x%08X)\n", name.c_str(),
                        path.c_str(), extracted.scene.skeleton.jointNameHashes[j]);
    Tools::raiseError(ERROR_FOREIGN_JOINT);
  }
}

// Returns one name for each joint of the bind skeleton, in its order, so the result can be indexed
// by bind joint. If two document joints share a hash, emplace keeps the first name.
std::vector<std::string> jointNames(const Extracted& extracted, const Tools::Skeleton& bind) {
  std::unordered_map<uint32_t, std::string> byHash;
  for (size_t j = 0; j < extracted.scene.jointNames.size() && j < extracted.scene.skeleton.jointNameHashes.size(); ++j)
    byHash.emplace(extracted.scene.skeleton.jointNameHashes[j], extracted.scene.jointNames[j]);
  std::vector<std::string> names;
  for (size_t j = 0; j < bind.jointNameHashes.size(); ++j) {
    auto found = byHash.find(bind.jointNameHashes[j]);
    if (found != byHash.end()) {
      names.push_back(found->second);
    } else {
      // Joint 3 with hash 0x1A becomes "joint 3 (0x0000001A)". The longest possible text, with a
      // 20-digit index, is 39 characters and fits.
      char text[48];
      std::snprintf(text, sizeof text, "joint %zu (0x%08X)", j, bind.jointNameHashes[j]);
      names.emplace_back(text);
    }
  }
  return names;
}

// A user channel is named by its morph controller and target geometry.
std::vector<std::string> userChannelNames(const Scene::Document& document, const Tools::Skeleton& bind) {
  // Names start empty, and an empty one marks a channel that has not been matched.
  std::vector<std::string> names(bind.userChannels.size());
  for (const Scene::Controller& controller : document.controllers()) {
    if (!controller.isMorph) continue;
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry) continue;
      const uint32_t node = Tools::nameHash(controller.name);
      const uint32_t channel = Tools::nameHash(target.geometry->name);
      // Both hashes must match, as the same geometry name may occur under several controllers. The
      // search does not stop at a match, so a later target with the same pair replaces the name.
      // Controller Face with geometry Smile gives "Face/Smile".
      for (size_t c = 0; c < names.size(); ++c) {
        if (bind.userChannels[c].nodeNameHash == node && bind.userChannels[c].channelNameHash == channel)
          names[c] = controller.name + "/" + target.geometry->name;
      }
    }
  }
  for (size_t c = 0; c < names.size(); ++c) {
    // A matched name holds at least the slash, so empty can only mean that no target was found.
    if (!names[c].empty()) continue;
    char text[48];
    std::snprintf(text, sizeof text, "channel %zu (0x%08X)", c, bind.userChannels[c].channelNameHash);
    names[c] = text;
  }
  return names;
}

}  // namespace

Reference loadReference(const std::string& sourcePath, const std::string& basePath, const Tools::Skeleton& bind,
                        const std::string& sourceAnimation, const std::string& baseAnimation,
                        const std::vector<std::string>& excludedJoints) {
  Reference reference;
  {
    // The block ends the document's life before the base is loaded, so the two are not held
    // together; whatever is needed from it must be taken out before the closing brace.
    Scene::Document document;
    if (!Import::loadSceneDocument(sourcePath, document, sourceAnimation)) {
      Tools::reasonMessage("%s\n", document.lastError().c_str());
      Tools::errorMessage("Failed to load source animation file: %s\n", sourcePath.c_str());
      Tools::raiseError(ERROR_SOURCE_FILE);
    }
    Extracted extracted = extract(document, bind, excludedJoints);
    requireJointsInSkeleton(extracted, bind, sourcePath);
    reference.jointNames = jointNames(extracted, bind);
    reference.userChannelNames = userChannelNames(document, bind);
    reference.upAxis = document.upAxis();
    reference.source = std::move(extracted.animation);
  }
  // An empty path means there is no base, and reference.base keeps its default value.
  if (!basePath.empty()) {
    Scene::Document document;
    if (!Import::loadSceneDocument(basePath, document, baseAnimation)) {
      Tools::reasonMessage("%s\n", document.lastError().c_str());
      Tools::errorMessage("Failed to load base animation file: %s\n", basePath.c_str());
      Tools::raiseError(ERROR_BASE_FILE);
    }
    // Reads reference.source, so it must come after the source animation has been moved there;
    // otherwise the keys still held would be counted as none.
    Extracted extracted = extract(document, bind, excludedJoints, Extract::keyBytes(reference.source));
    requireJointsInSkeleton(extracted, bind, basePath);
    reference.base = std::move(extracted.animation);
  }
  return reference;
}

}  // namespace Zent::Check
