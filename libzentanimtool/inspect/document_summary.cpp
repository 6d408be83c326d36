/*
 * Loads a document and gathers its joints, user channels, warnings and clip figures into one
 * summary. describeDocument drives it: the first load takes the default clip and supplies the
 * joints, the channels and the default figures, and each further animation is loaded again into a
 * document of its own. Messages are collected by captures around the loads and the skeleton check
 * and pass through one WarningLines, so that repeated reads do not repeat a line. A failed first
 * load throws; a failed later load, or a failure in working out a sample grid, is kept as text in
 * the summary.
 */
#include "libzentanimtool/inspect/document_summary.h"

#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/extract/followed_curves.h"
#include "libzentanimtool/extract/reading_warnings.h"
#include "libzentanimtool/extract/sample_times.h"
#include "libzentanimtool/extract/skeleton_extraction.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/skeleton/base_pose_check.h"

namespace Zent::Inspect {
namespace {

using Scene::AnimatedObject;
using Scene::Node;

// The lines a capture collected, each once, in the order printed.
class WarningLines {
 public:
  // Holds a reference to the caller's list, which must outlive this object and be changed through
  // it alone, or seen_ no longer matches. Lines already in the list count as seen.
  explicit WarningLines(std::vector<std::string>& lines) : lines_(lines) {
    for (const std::string& line : lines_) seen_.insert(line);
  }
  // Splits the text at line ends: the lines "a", "", "b", "a" add only "a" and "b", as blank lines
  // and repeats are dropped. A last line without a line end counts too.
  void add(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line.empty() || !seen_.insert(line).second) continue;
      lines_.push_back(std::move(line));
    }
  }
  void add(const Tools::MessageCapture& capture) {
    add(capture.warnings);
    add(capture.errors);
    add(capture.output);
  }

 private:
  std::vector<std::string>& lines_;
  std::unordered_set<std::string> seen_;
};

bool animated(const Node& node) {
  for (const auto& transform : node.transforms)
    if (transform->animated && transform->animated->hasCurves()) return true;
  return false;
}

// Lists one object for followCurvesBetweenKeys and merges its key times. The set of seen curves is
// shared by the calls for one clip, so a curve used by several values is counted and merged once,
// while the objects that use it are all listed.
void addCurves(AnimatedObject& object, std::vector<float>& times, std::unordered_set<const Scene::Curve*>& seen,
               std::vector<AnimatedObject*>& objects) {
  objects.push_back(&object);
  for (size_t v = 0; v < object.valueCount(); ++v) {
    const Scene::Curve* curve = object.curve(v);
    if (!curve || !seen.insert(curve).second) continue;
    Extract::mergeSampleTimes(times, curve->times);
  }
}

// The grid a compile of this animation samples, as the extraction makes it:
// the key times of the joints and of every morph weight, within the chosen
// clip's span, made finer where curves are followed between their keys.
AnimationSummary summarizeAnimation(const Scene::Document& document, const std::vector<Node*>& joints) {
  AnimationSummary summary;
  std::vector<float> times;
  std::unordered_set<const Scene::Curve*> curves;
  std::vector<AnimatedObject*> objects;
  for (const Node* node : joints) {
    if (!animated(*node)) continue;
    ++summary.animatedJoints;
    for (const auto& transform : node->transforms)
      if (transform->animated) addCurves(*transform->animated, times, curves, objects);
  }
  for (const Scene::Controller& controller : document.controllers()) {
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.weight || !target.weight->hasCurves()) continue;
      ++summary.animatedUserChannels;
      addCurves(*target.weight, times, curves, objects);
    }
  }
  // Only the key times are cut to the span; the curve, joint and channel counts still cover all
  // that was read.
  if (const std::optional<Scene::TimeSpan>& span = document.sampleSpan())
    times = Extract::timesWithin(times, span->start, span->end);
  summary.curves = curves.size();
  summary.keyTimes = times.size();
  // front() and back() below need at least one time.
  if (times.empty()) {
    summary.problem = "no keys";
    return summary;
  }
  summary.startTime = times.front();
  summary.duration = static_cast<double>(times.back() - times.front());
  // Declared outside the try so that the handler can still read the messages.
  Tools::MessageCapture why;
  try {
    float period = Extract::samplePeriod(times);
    float end = times.back() - times.front();
    // A compile bounds the finer grid by what its clip may hold; here only the
    // frame limit does.
    if (std::optional<Extract::FollowedGrid> grid =
            Extract::followCurvesBetweenKeys(objects, times, period, Extract::MAX_FRAMES)) {
      period = grid->samplePeriod;
      end = grid->times.back() - grid->times.front();
    }
    // Both results are set only after the calls that can throw, so a failure leaves frames and
    // frameRate empty while the start, duration and counts stay. A period of 0.04 s gives a rate
    // of about 25.
    summary.frames = Extract::frameCount(end, period);
    summary.frameRate = 1.0 / static_cast<double>(period);
  } catch (const std::exception& error) {
    std::string text = why.errors;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    summary.problem = std::string("cannot be compiled: ") + error.what() + (text.empty() ? "" : " (" + text + ")");
  }
  return summary;
}

std::vector<JointSummary> summarizeJoints(const std::vector<Node*>& nodes) {
  std::unordered_map<const Node*, size_t> indexOf;
  std::vector<JointSummary> joints;
  for (size_t j = 0; j < nodes.size(); ++j) {
    const Node* node = nodes[j];
    JointSummary joint;
    joint.name = node->name;
    joint.plainNode = !node->isJoint;
    joint.animated = animated(*node);
    const Node* parent = node->parents.empty() ? nullptr : node->parents.front();
    auto found = parent ? indexOf.find(parent) : indexOf.end();
    // A parent has to come before its children in the list, since depth is taken from the parent's
    // finished entry. Root, hip and knee in a chain get depths 0, 1 and 2; a node whose first
    // parent is not among the earlier entries becomes a root at depth 0.
    if (found != indexOf.end()) {
      joint.parent = found->second;
      joint.depth = joints[found->second].depth + 1;
    }
    indexOf.emplace(node, j);
    joints.push_back(std::move(joint));
  }
  return joints;
}

std::vector<UserChannelSummary> summarizeUserChannels(const Scene::Document& document) {
  std::vector<UserChannelSummary> channels;
  for (const Scene::Controller& controller : document.controllers()) {
    if (!controller.isMorph) continue;
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      if (!target.geometry) continue;  // a target without a geometry has no channel name
      channels.push_back({controller.name + "." + target.geometry->name, target.weight && target.weight->hasCurves()});
    }
  }
  return channels;
}

// What the skeleton mode would say about the hierarchy: plain nodes taken
// in, several roots, a name hash shared by two joints, a base pose that
// cannot be stored.
void collectSkeletonWarnings(const Scene::Document& document, WarningLines& warnings) {
  Tools::MessageCapture capture;
  try {
    Tools::HashList hashes;
    const Extract::ExtractedSkeleton extracted = Extract::extractSkeletonFromDocument(document, {}, hashes);
    Tools::checkBasePoses(extracted.skeleton, extracted.jointNames);
  } catch (const std::exception& error) {
    // What was captured before the failure is kept; the reason, if there is one, goes on a line
    // before the general message.
    capture.errors += capture.reason.empty() ? "" : capture.reason + "\n";
    capture.errors += std::string("The skeleton cannot be compiled: ") + error.what() + "\n";
  }
  warnings.add(capture);
}

}  // namespace

DocumentSummary describeDocument(const std::string& path) {
  DocumentSummary summary;
  summary.path = path;
  WarningLines warnings(summary.warnings);
  Scene::Document document;
  {
    Tools::MessageCapture capture;
    const bool loaded = Import::loadSceneDocument(path, document);
    warnings.add(capture);
    if (!loaded) throw std::runtime_error(document.lastError());
  }
  const Scene::DocumentFacts& facts = document.facts();
  summary.format = facts.format;
  summary.exporter = facts.exporter;
  summary.unitName = document.unit().name;
  summary.unitMeters = document.unit().meters;
  summary.extensionsUsed = facts.extensionsUsed;
  const std::vector<std::string> files = Import::documentFiles(path);
  // The first entry is the document itself: scene.gltf and body.bin leave body.bin.
  summary.externalFiles.assign(files.begin() + (files.empty() ? 0 : 1), files.end());

  const std::vector<Node*> joints = Extract::collectJoints(document.sceneRoot());
  // What the compiler warns about this document, for its skeleton and for its motion.
  for (Extract::WarningUse use : {Extract::WarningUse::Skeleton, Extract::WarningUse::Animation})
    for (const std::string& text : Extract::documentWarnings(document, joints, use))
      warnings.add("Warning: " + path + ": " + text);
  summary.joints = summarizeJoints(joints);
  summary.userChannels = summarizeUserChannels(document);
  collectSkeletonWarnings(document, warnings);

  // What a compile without a choice takes.
  AnimationSummary byDefault = summarizeAnimation(document, joints);
  byDefault.isDefault = true;
  const std::vector<size_t>& clip = facts.clipAnimations;
  for (size_t a = 0; a < facts.animationNames.size(); ++a) {
    AnimationSummary animation;
    // The one animation taken by default was measured above, so it is not read again; the copy
    // carries isDefault with it.
    if (clip.size() == 1 && clip.front() == a) {
      animation = byDefault;
    } else {
      // Each further clip is read on its own, as a compile that chooses it
      // reads it.
      Scene::Document other;
      Tools::MessageCapture capture;
      // A clip that cannot be loaded stays in the list, with the reader's error as its problem.
      if (Import::loadSceneDocument(path, other, std::to_string(a)))
        animation = summarizeAnimation(other, Extract::collectJoints(other.sceneRoot()));
      else
        animation.problem = other.lastError();
      warnings.add(capture);
    }
    animation.index = a;
    animation.name = facts.animationNames[a];
    summary.animations.push_back(std::move(animation));
  }
  // Here the default is not one listed animation. Clips 0 and 1 together fill defaultAnimations,
  // and their joint figures go to defaultClip. With animations listed, defaultClip is given only
  // if the default reading has key times; with none listed it is given even without them.
  if (clip.size() != 1 || clip.front() >= facts.animationNames.size()) {
    summary.defaultAnimations = clip;
    if (byDefault.keyTimes > 0 || summary.animations.empty()) summary.defaultClip = std::move(byDefault);
  }
  return summary;
}

}  // namespace Zent::Inspect
