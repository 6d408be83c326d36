#include "libzentanimtool/extract/animation_extraction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/extract/followed_curves.h"
#include "libzentanimtool/extract/held_keys.h"
#include "libzentanimtool/extract/relative_rotation.h"
#include "libzentanimtool/extract/sample_times.h"
#include "libzentanimtool/extract/skeleton_extraction.h"
#include "libzentanimtool/extract/matrix_decomposition.h"

namespace Zent::Extract {
namespace {

using Scene::AnimatedObject;
using Tools::AnimationKey;

std::vector<AnimatedObject*> animatedObjectsOf(const Node& node) {
  std::vector<AnimatedObject*> objects;
  for (const auto& transform : node.transforms) {
    if (transform->animated && transform->animated->hasCurves()) objects.push_back(transform->animated.get());
  }
  return objects;
}

// Morph weights that drive the bind skeleton's user channels, one entry per
// channel (null when the document has none for it).
std::vector<AnimatedObject*> findUserChannelSources(const Scene::Document& document,
                                                    const Tools::Skeleton& bindSkeleton, Tools::HashList& hashes) {
  std::vector<AnimatedObject*> sources(bindSkeleton.userChannels.size(), nullptr);
  for (const Scene::Controller& controller : document.controllers()) {
    if (!controller.isMorph) continue;
    for (const Scene::MorphTarget& target : controller.morphTargets) {
      // A target without a geometry has no channel name to match.
      if (!target.weight || !target.geometry) continue;
      uint32_t nodeHash = hashes.hashName(controller.name);
      uint32_t channelHash = hashes.hashName(target.geometry->name);
      for (size_t c = 0; c < sources.size(); ++c) {
        const Tools::UserChannel& channel = bindSkeleton.userChannels[c];
        if (channel.nodeNameHash == nodeHash && channel.channelNameHash == channelHash) sources[c] = target.weight;
      }
    }
  }
  return sources;
}

// How many joints and channels still have to sample each curve. A curve is
// released after its last sampling, so that the keys of the joints sampled
// later take the memory of those sampled before them: a long take's curves
// and its keys are never all held at once.
class CurveUses {
 public:
  void add(const AnimatedObject& object) {
    for (size_t v = 0; v < object.valueCount(); ++v) {
      if (const Scene::Curve* curve = object.curve(v)) ++uses_[curve];
    }
  }

  void sampled(const AnimatedObject& object, Scene::Document& document) {
    for (size_t v = 0; v < object.valueCount(); ++v) {
      const Scene::Curve* curve = object.curve(v);
      if (curve == nullptr) continue;
      auto found = uses_.find(curve);
      if (found != uses_.end() && --found->second == 0) {
        uses_.erase(found);
        document.releaseCurve(*curve);
      }
    }
  }

 private:
  std::unordered_map<const Scene::Curve*, size_t> uses_;
};

AnimationKey makeKey(float time, const float value[4]) {
  AnimationKey key;
  key.time = time;
  for (int i = 0; i < 4; ++i) key.value[i] = value[i];
  return key;
}

void setLocomotionDelta(Tools::Animation& animation, const Tools::JointAnimation& track) {
  const std::vector<AnimationKey>& rotations = track.rotationKeys;
  const std::vector<AnimationKey>& translations = track.translationKeys;
  float* rotation = animation.locomotionDeltaRotation;
  float* translation = animation.locomotionDeltaTranslation;
  if (rotations.size() > 1) {
    relativeRotation(rotations.front().value, rotations.back().value, rotation);
  } else {
    rotation[0] = rotation[1] = rotation[2] = 0.0f;
    rotation[3] = 1.0f;
  }
  for (int i = 0; i < 3; ++i)
    translation[i] = translations.size() > 1 ? translations.back().value[i] - translations.front().value[i] : 0.0f;
  translation[3] = 0.0f;
  animation.hasLocomotionDelta = true;
}

void checkSampledKeysFit(uint64_t foundJoints, uint64_t foundUserChannels, uint64_t sampleTimes,
                         const SamplingLimits& limits) {
  const uint64_t bytes = sampledKeysBytes(foundJoints, foundUserChannels, sampleTimes);
  // Far below 2^64: bytes is, and copies and held keys are a few clips.
  const uint64_t held = limits.heldKeyBytes + limits.copies * bytes;
  if (held <= limits.keyBytes) return;
  if (limits.copies == 1 && limits.heldKeyBytes == 0) {
    Tools::errorMessage("Error: %llu joints and %llu user channels sampled at %llu times need %llu MiB of keys, "
                        "more than the %llu MiB an animation may take\n",
                        static_cast<unsigned long long>(foundJoints), static_cast<unsigned long long>(foundUserChannels),
                        static_cast<unsigned long long>(sampleTimes), static_cast<unsigned long long>(bytes >> 20),
                        static_cast<unsigned long long>(limits.keyBytes >> 20));
  } else {
    // An additive mode holds the base, the animation and their difference.
    Tools::errorMessage("Error: %llu joints and %llu user channels sampled at %llu times need %llu MiB of keys, %llu "
                        "MiB with the keys held with them, more than the %llu MiB an animation may take\n",
                        static_cast<unsigned long long>(foundJoints), static_cast<unsigned long long>(foundUserChannels),
                        static_cast<unsigned long long>(sampleTimes), static_cast<unsigned long long>(bytes >> 20),
                        static_cast<unsigned long long>(held >> 20),
                        static_cast<unsigned long long>(limits.keyBytes >> 20));
  }
  Tools::raiseError("animation(390)");
}

void checkMatrixProductsFit(uint64_t productsPerTime, uint64_t sampleTimes, uint64_t limit) {
  // Each factor is below 2^32 in any document that can be read.
  const uint64_t products = productsPerTime * sampleTimes;
  if (products <= limit) return;
  Tools::errorMessage("Error: sampling the joints' transforms at %llu times needs %llu matrix products, more than "
                      "the %llu a clip may take\n",
                      static_cast<unsigned long long>(sampleTimes), static_cast<unsigned long long>(products),
                      static_cast<unsigned long long>(limit));
  Tools::raiseError("animation(391)");
}

// The most sample times the limits allow (for the grid of followed curves).
uint64_t maxSampleTimes(uint64_t foundJoints, uint64_t foundUserChannels, uint64_t productsPerTime,
                        const SamplingLimits& limits) {
  const uint64_t perTime = sampledKeysBytes(foundJoints, foundUserChannels, 1);
  uint64_t most = perTime == 0 ? UINT64_MAX : limits.keyBytes / perTime;
  if (productsPerTime > 0) most = std::min(most, limits.matrixProducts / productsPerTime);
  return most;
}

}  // namespace

uint64_t keyBytes(const Tools::Animation& animation) {
  uint64_t keys = 0;
  for (const Tools::JointAnimation& joint : animation.jointAnimations)
    keys += joint.rotationKeys.size() + joint.translationKeys.size() + joint.scaleKeys.size();
  for (const Tools::UserChannelAnimation& channel : animation.userChannelAnimations) keys += channel.keys.size();
  return keys * sizeof(AnimationKey);
}

uint64_t sampledKeysBytes(uint64_t foundJoints, uint64_t foundUserChannels, uint64_t sampleTimes) {
  // Rotation, translation and scale lists per joint; joint and channel
  // counts and the number of times keep the product far below 2^64.
  return (3 * foundJoints + foundUserChannels) * sampleTimes * sizeof(AnimationKey);
}

Tools::Animation extractAnimation(Scene::Document& document, const Tools::Skeleton& bindSkeleton,
                                  const Tools::Skeleton& sceneSkeleton, const ExtractionSettings& settings,
                                  Tools::HashList& hashes) {
  const bool locomotion = !settings.locomotionJoint.empty();
  const bool verbose = settings.verbose;
  if (locomotion &&
      (bindSkeleton.locomotionJointIndex < 0 ||
       static_cast<uint32_t>(bindSkeleton.locomotionJointIndex) >= bindSkeleton.numJoints)) {
    Tools::errorMessage("Error: the skeleton's locomotion joint index %d is not one of its %u joints\n",
                        bindSkeleton.locomotionJointIndex, bindSkeleton.numJoints);
    Tools::raiseError("animation(380)");
  }

  Node* root = document.sceneRoot();
  if (!root) Tools::raiseError("animation(125)");
  std::vector<Node*> nodes = collectJoints(root, settings.excludedJoints);
  if (nodes.size() != sceneSkeleton.numJoints) {
    Tools::errorMessage("Error mismatch in number of joints\n");
    Tools::raiseError("animation(129)");
  }

  std::map<uint32_t, Node*> nodeByHash;
  for (size_t i = 0; i < nodes.size(); ++i) {
    uint32_t hash = sceneSkeleton.jointNameHashes[i];
    if (nodeByHash.count(hash)) Tools::outputMessage("Warning: multiple joints with the same name hash (%u)\n", hash);
    nodeByHash[hash] = nodes[i];
  }

  std::vector<AnimatedObject*> channelSources = findUserChannelSources(document, bindSkeleton, hashes);

  std::vector<AnimatedObject*> animatedObjects;
  uint64_t foundJoints = 0;
  uint64_t productsPerTime = 0;
  for (uint32_t j = 0; j < bindSkeleton.numJoints; ++j) {
    auto found = nodeByHash.find(bindSkeleton.jointNameHashes[j]);
    if (found == nodeByHash.end()) continue;
    ++foundJoints;
    productsPerTime += Scene::LocalMatrixSampler::productsPerSample(*found->second);
    std::vector<AnimatedObject*> objects = animatedObjectsOf(*found->second);
    animatedObjects.insert(animatedObjects.end(), objects.begin(), objects.end());
  }
  uint64_t foundUserChannels = 0;
  for (AnimatedObject* source : channelSources) {
    if (!source) continue;
    animatedObjects.push_back(source);
    ++foundUserChannels;
  }
  CurveUses curveUses;
  for (const AnimatedObject* object : animatedObjects) curveUses.add(*object);

  std::vector<float> times;
  for (const AnimatedObject* object : animatedObjects) {
    for (size_t v = 0; v < object->valueCount(); ++v) {
      if (const Scene::Curve* curve = object->curve(v)) mergeSampleTimes(times, curve->times);
    }
  }

  if (const std::optional<Scene::TimeSpan>& span = document.sampleSpan()) times = timesWithin(times, span->start, span->end);

  // The grid and the frame count come first so that a clip too long for the
  // runtime is rejected before any track is sampled.
  Tools::Animation animation;
  animation.startTime = 0.0f;
  animation.samplePeriod = samplePeriod(times);
  if (std::optional<FollowedGrid> grid =
          followCurvesBetweenKeys(animatedObjects, times, animation.samplePeriod,
                                  maxSampleTimes(foundJoints, foundUserChannels, productsPerTime, settings.limits))) {
    times = std::move(grid->times);
    animation.samplePeriod = grid->samplePeriod;
  }
  float firstTime = times.empty() ? 0.0f : times.front();
  animation.endTime = times.empty() ? 0.0f : times.back() - firstTime;
  animation.numFrames = frameCount(animation.endTime, animation.samplePeriod);
  checkSampledKeysFit(foundJoints, foundUserChannels, times.size(), settings.limits);
  checkMatrixProductsFit(productsPerTime, times.size(), settings.limits.matrixProducts);

  if (verbose) Tools::outputMessage(" Animated Joints\n");
  animation.jointAnimations.resize(bindSkeleton.numJoints);
  for (uint32_t j = 0; j < bindSkeleton.numJoints; ++j) {
    Tools::JointAnimation& track = animation.jointAnimations[j];
    track.jointNameHash = bindSkeleton.jointNameHashes[j];
    track.weight = 0.0f;
    auto found = nodeByHash.find(track.jointNameHash);
    size_t transformCount = 0;
    if (found != nodeByHash.end()) {
      Node& node = *found->second;
      std::vector<AnimatedObject*> objects = animatedObjectsOf(node);
      transformCount = objects.size();
      track.weight = 1.0f;
      track.rotationKeys.reserve(times.size());
      track.translationKeys.reserve(times.size());
      track.scaleKeys.reserve(times.size());
      const Scene::LocalMatrixSampler localMatrix(node);
      for (float t : times) {
        for (AnimatedObject* object : objects) object->evaluate(t);
        Tools::JointTransform pose = decomposeMatrix(localMatrix.matrix());
        float time = t - firstTime;
        track.rotationKeys.push_back(makeKey(time, pose.rotation));
        track.translationKeys.push_back(makeKey(time, pose.translation));
        track.scaleKeys.push_back(makeKey(time, pose.scale));
      }
      markHeldKeys(node, times, track);
      for (const AnimatedObject* object : objects) curveUses.sampled(*object, document);
    }
    if (verbose) Tools::outputMessage("  %u\t%zu Channels\n", j, transformCount);
  }

  animation.userChannelAnimations.resize(bindSkeleton.userChannels.size());
  for (size_t c = 0; c < bindSkeleton.userChannels.size(); ++c) {
    Tools::UserChannelAnimation& track = animation.userChannelAnimations[c];
    track.channelNameHash = bindSkeleton.userChannels[c].channelNameHash;
    track.weight = 0.0f;
    AnimatedObject* source = channelSources[c];
    if (!source) continue;
    track.weight = 1.0f;
    track.keys.reserve(times.size());
    for (float t : times) {
      if (source->valueCount() != 1) Tools::raiseError("animation(316)");
      source->evaluate(t);
      float value[4] = {source->value(0), 0.0f, 0.0f, 0.0f};
      track.keys.push_back(makeKey(t - firstTime, value));
    }
    markHeldKeys(*source, times, track.keys);
    curveUses.sampled(*source, document);
  }

  if (locomotion && !times.empty())
    setLocomotionDelta(animation, animation.jointAnimations[static_cast<size_t>(bindSkeleton.locomotionJointIndex)]);
  return animation;
}

}  // namespace Zent::Extract
