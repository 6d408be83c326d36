#include "libzentanimtool/import/gltf/animation_reading.h"

#include <cmath>
#include <map>
#include <utility>

#include "libzentanimtool/import/gltf/accessor_data.h"
#include "libzentanimtool/import/gltf/curve_building.h"
#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

struct Sampler {
  SamplerKind kind = SamplerKind::Linear;
  Scene::KeyTimes times;  // shared by the sampler's component curves
  std::vector<float> output;  // as stored: per key (in-tangent, value, out-tangent) for CUBICSPLINE
};

// Samplers of one clip usually share a single input accessor: its key times
// are read and checked once and then shared by every curve that uses them.
using KeyTimesByAccessor = std::map<int, Scene::KeyTimes>;

Scene::KeyTimes readKeyTimes(const tinygltf::Model& model, int accessor, const std::string& samplerWhere,
                               KeyTimesByAccessor& readTimes) {
  auto known = readTimes.find(accessor);
  if (known != readTimes.end()) return known->second;
  Scene::KeyTimes times = readAccessor(model, accessor, {TINYGLTF_TYPE_SCALAR, false});
  if (times.empty()) throw GltfError(samplerWhere + ": input accessors[" + std::to_string(accessor) + "] has no key times");
  for (size_t k = 1; k < times.size(); ++k) {
    if (times[k] < times[k - 1]) {
      throw GltfError(samplerWhere + ": key time " + std::to_string(k) + " of accessors[" + std::to_string(accessor) +
                      "] is before the one ahead of it");
    }
  }
  readTimes.emplace(accessor, times);
  return times;
}

Sampler readSampler(const tinygltf::Model& model, const tinygltf::Animation& animation, int index,
                    const std::string& where, KeyTimesByAccessor& readTimes) {
  if (index < 0 || static_cast<size_t>(index) >= animation.samplers.size()) {
    throw GltfError(where + ": sampler " + std::to_string(index) + " does not exist");
  }
  const tinygltf::AnimationSampler& source = animation.samplers[static_cast<size_t>(index)];
  std::string samplerWhere = "animations[0].samplers[" + std::to_string(index) + "]";
  Sampler sampler;
  if (source.interpolation == "LINEAR") {
    sampler.kind = SamplerKind::Linear;
  } else if (source.interpolation == "STEP") {
    sampler.kind = SamplerKind::Step;
  } else if (source.interpolation == "CUBICSPLINE") {
    sampler.kind = SamplerKind::CubicSpline;
  } else {
    throw GltfError(samplerWhere + ": unknown interpolation '" + source.interpolation + "'");
  }
  sampler.times = readKeyTimes(model, source.input, samplerWhere, readTimes);
  return sampler;
}

void readOutput(const tinygltf::Model& model, const tinygltf::Animation& animation, int index, const AccessorRule& rule,
                size_t valuesPerKey, Sampler& sampler) {
  const tinygltf::AnimationSampler& source = animation.samplers[static_cast<size_t>(index)];
  sampler.output = readAccessor(model, source.output, rule);
  size_t perKey = valuesPerKey * (sampler.kind == SamplerKind::CubicSpline ? 3 : 1);
  size_t expected = sampler.times.size() * perKey;
  if (sampler.output.size() != expected) {
    throw GltfError("animations[0].samplers[" + std::to_string(index) + "]: output accessors[" +
                    std::to_string(source.output) + "] holds " + std::to_string(sampler.output.size()) +
                    " numbers, expected " + std::to_string(expected) + " (" + std::to_string(sampler.times.size()) +
                    " keys of " + std::to_string(perKey) + ")");
  }
}

// Component c of every key: the value, and for CUBICSPLINE its tangents.
const Scene::Curve* componentCurve(const Sampler& sampler, size_t valuesPerKey, size_t c,
                                     Scene::DocumentContent& content) {
  size_t keys = sampler.times.size();
  std::vector<float> values(keys), in, out;
  if (sampler.kind == SamplerKind::CubicSpline) {
    in.resize(keys);
    out.resize(keys);
    for (size_t k = 0; k < keys; ++k) {
      size_t base = k * 3 * valuesPerKey;
      in[k] = sampler.output[base + c];
      values[k] = sampler.output[base + valuesPerKey + c];
      out[k] = sampler.output[base + 2 * valuesPerKey + c];
    }
  } else {
    for (size_t k = 0; k < keys; ++k) values[k] = sampler.output[k * valuesPerKey + c];
  }
  content.curves.push_back(makeCurve(sampler.times, std::move(values), sampler.kind, in, out));
  return content.curves.back().get();
}

void animateTransform(Scene::Transform& transform, const Sampler& sampler, Scene::DocumentContent& content) {
  size_t components = transform.values.size();
  std::vector<const Scene::Curve*> curves;
  for (size_t c = 0; c < components; ++c) curves.push_back(componentCurve(sampler, components, c, content));
  transform.animated = std::make_unique<Scene::AnimatedObject>(&transform.values, std::move(curves));
  if (transform.type == Scene::TransformType::Quaternion) transform.animated->interpolateAsQuaternion();
}

float staticWeight(const tinygltf::Model& model, const tinygltf::Node& node, size_t target) {
  const std::vector<double>& weights =
      node.weights.empty() ? model.meshes[static_cast<size_t>(node.mesh)].weights : node.weights;
  float weight = target < weights.size() ? static_cast<float>(weights[target]) : 0.0f;
  return std::isfinite(weight) ? weight : 0.0f;
}

// Several clips (Blender writes one animation per action) or one motion
// split over several animations (COLLADA2GLTF): only the first is read.
void noteOtherAnimations(const tinygltf::Model& model, Scene::DocumentContent& content) {
  if (model.animations.size() < 2) return;
  std::string names;
  for (size_t a = 1; a < model.animations.size(); ++a) {
    const std::string& name = model.animations[a].name;
    names += (a > 1 ? ", " : "") + (name.empty() ? "animations[" + std::to_string(a) + "]" : "'" + name + "'");
  }
  std::string first = model.animations[0].name.empty() ? "animations[0]" : "'" + model.animations[0].name + "'";
  content.warnings.push_back({true, "only the first animation " + first + " is read; ignored: " + names});
}

}  // namespace

void readFirstAnimation(const tinygltf::Model& model, const std::string& /*path*/, GltfScene& scene) {
  if (model.animations.empty()) return;
  const tinygltf::Animation& animation = model.animations[0];
  Scene::DocumentContent& content = scene.content;
  noteOtherAnimations(model, content);
  std::map<std::pair<int, std::string>, bool> taken;  // (node, path) already animated
  KeyTimesByAccessor readTimes;
  size_t secondChannels = 0;
  std::string firstSecond;

  for (size_t ch = 0; ch < animation.channels.size(); ++ch) {
    const tinygltf::AnimationChannel& channel = animation.channels[ch];
    std::string where = "animations[0].channels[" + std::to_string(ch) + "]";
    const std::string& target = channel.target_path;
    bool isTransform = target == "translation" || target == "rotation" || target == "scale";
    if (!isTransform && target != "weights") continue;
    if (channel.target_node < 0 || static_cast<size_t>(channel.target_node) >= model.nodes.size()) {
      throw GltfError(where + ": target node " + std::to_string(channel.target_node) + " does not exist");
    }
    Scene::Node* node = scene.nodeOf[static_cast<size_t>(channel.target_node)];
    if (node == nullptr) continue;
    if (!taken.emplace(std::make_pair(channel.target_node, target), true).second) {
      if (secondChannels++ == 0) firstSecond = where + " (" + target + " of " + node->name + ")";
      continue;
    }
    const tinygltf::Node& source = model.nodes[static_cast<size_t>(channel.target_node)];

    if (isTransform) {
      // Nodes with a matrix cannot be animated; their transform is a Matrix.
      if (node->transforms.size() != 3) continue;
      size_t slot = target == "translation" ? 0 : target == "rotation" ? 1 : 2;
      Scene::Transform& transform = *node->transforms[slot];
      bool rotation = slot == 1;
      Sampler sampler = readSampler(model, animation, channel.sampler, where, readTimes);
      readOutput(model, animation, channel.sampler,
                 {rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, rotation}, transform.values.size(), sampler);
      animateTransform(transform, sampler, content);
      continue;
    }

    // weights: one curve per morph target of the node's mesh.
    if (source.mesh < 0 || static_cast<size_t>(source.mesh) >= model.meshes.size()) continue;
    int controllerIndex = scene.controllerOfMesh[static_cast<size_t>(source.mesh)];
    if (controllerIndex < 0) continue;
    Scene::Controller& controller = content.controllers[static_cast<size_t>(controllerIndex)];
    // A mesh used by several nodes takes the first animated one's weights.
    bool animated = false;
    for (const Scene::MorphTarget& morphTarget : controller.morphTargets) animated = animated || morphTarget.weight;
    if (animated) continue;
    size_t targets = controller.morphTargets.size();
    Sampler sampler = readSampler(model, animation, channel.sampler, where, readTimes);
    readOutput(model, animation, channel.sampler, {TINYGLTF_TYPE_SCALAR, true}, targets, sampler);
    for (size_t t = 0; t < targets; ++t) {
      const Scene::Curve* curve = componentCurve(sampler, targets, t, content);
      content.weightValues.push_back(std::make_unique<std::vector<float>>(1, staticWeight(model, source, t)));
      content.weightObjects.push_back(std::make_unique<Scene::AnimatedObject>(content.weightValues.back().get(),
                                                                                std::vector<const Scene::Curve*>{curve}));
      controller.morphTargets[t].weight = content.weightObjects.back().get();
    }
  }
  if (secondChannels > 0)
    content.warnings.push_back({true, std::to_string(secondChannels) +
                                          " channels of the first animation animate a value that an earlier channel "
                                          "already animates; the earlier one is used (first: " + firstSecond + ")"});
}

}  // namespace Zent::Gltf
