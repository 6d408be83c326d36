#include "libzentanimtool/import/gltf/animation_reading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/import/gltf/accessor_data.h"
#include "libzentanimtool/import/gltf/accessor_reads.h"
#include "libzentanimtool/import/gltf/curve_building.h"
#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

struct Sampler {
  int index = 0;
  int input = 0, output = 0;  // accessors
  SamplerKind kind = SamplerKind::Linear;
  Scene::KeyTimes times;  // shared by the sampler's component curves
  const std::vector<float>* values = nullptr;  // as stored: per key (in-tangent, value, out-tangent) for CUBICSPLINE
};

// Samplers of one clip usually share a single input accessor: its key times
// are read and checked once and then shared by every curve that uses them.
using KeyTimesByAccessor = std::map<int, Scene::KeyTimes>;

// What one clip's channels share: the accessors read, the key times, and the
// curves (channels whose samplers have the same accessors and interpolation
// drive their values with the same curves).
struct ClipReading {
  explicit ClipReading(const tinygltf::Model& model, const Import::AnimationScope& scope)
      : accessors(model), scope(scope) {}
  AccessorReads accessors;
  KeyTimesByAccessor keyTimes;
  // By input and output accessor, interpolation and values per key.
  std::map<std::tuple<int, int, SamplerKind, size_t>, std::vector<const Scene::Curve*>> curves;
  Import::AnimationScope scope;
};

Scene::KeyTimes readKeyTimes(int accessor, const std::string& samplerWhere, ClipReading& reading) {
  auto known = reading.keyTimes.find(accessor);
  if (known != reading.keyTimes.end()) return known->second;
  Scene::KeyTimes times = reading.accessors.values(accessor, {TINYGLTF_TYPE_SCALAR, false});
  if (times.empty()) throw GltfError(samplerWhere + ": input accessors[" + std::to_string(accessor) + "] has no key times");
  for (size_t k = 1; k < times.size(); ++k) {
    if (times[k] < times[k - 1]) {
      throw GltfError(samplerWhere + ": key time " + std::to_string(k) + " of accessors[" + std::to_string(accessor) +
                      "] is before the one ahead of it");
    }
  }
  reading.keyTimes.emplace(accessor, times);
  return times;
}

Sampler readSampler(const tinygltf::Animation& animation, int index, const std::string& where, ClipReading& reading) {
  if (index < 0 || static_cast<size_t>(index) >= animation.samplers.size()) {
    throw GltfError(where + ": sampler " + std::to_string(index) + " does not exist");
  }
  const tinygltf::AnimationSampler& source = animation.samplers[static_cast<size_t>(index)];
  std::string samplerWhere = "animations[0].samplers[" + std::to_string(index) + "]";
  Sampler sampler;
  sampler.index = index;
  sampler.input = source.input;
  sampler.output = source.output;
  if (source.interpolation == "LINEAR") {
    sampler.kind = SamplerKind::Linear;
  } else if (source.interpolation == "STEP") {
    sampler.kind = SamplerKind::Step;
  } else if (source.interpolation == "CUBICSPLINE") {
    sampler.kind = SamplerKind::CubicSpline;
  } else {
    throw GltfError(samplerWhere + ": unknown interpolation '" + source.interpolation + "'");
  }
  sampler.times = readKeyTimes(source.input, samplerWhere, reading);
  return sampler;
}

void readOutput(const AccessorRule& rule, size_t valuesPerKey, Sampler& sampler, ClipReading& reading) {
  sampler.values = &reading.accessors.values(sampler.output, rule);
  size_t perKey = valuesPerKey * (sampler.kind == SamplerKind::CubicSpline ? 3 : 1);
  size_t expected = sampler.times.size() * perKey;
  if (sampler.values->size() != expected) {
    throw GltfError("animations[0].samplers[" + std::to_string(sampler.index) + "]: output accessors[" +
                    std::to_string(sampler.output) + "] holds " + std::to_string(sampler.values->size()) +
                    " numbers, expected " + std::to_string(expected) + " (" + std::to_string(sampler.times.size()) +
                    " keys of " + std::to_string(perKey) + ")");
  }
}

// The keys a curve needs for its value at time t alone: the first key (the
// value before it, and what the ends of the key list decide), the last key
// at or before t and the one after it. A curve of these keys gives at t the
// very value of the whole curve.
std::vector<size_t> keysForTime(const Scene::KeyTimes& times, float t) {
  std::vector<size_t> keys{0};
  if (!(t >= times.front())) return keys;
  const size_t last = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
  if (last != 0) keys.push_back(last);
  if (last + 1 < times.size()) keys.push_back(last + 1);
  return keys;
}

// Component c of every key: the value, and for CUBICSPLINE its tangents; of
// the given keys only, when there are any.
std::unique_ptr<Scene::Curve> componentCurve(const Sampler& sampler, const Scene::KeyTimes& times,
                                             const std::vector<size_t>& keys, size_t valuesPerKey, size_t c) {
  const std::vector<float>& output = *sampler.values;
  const size_t count = keys.empty() ? sampler.times.size() : keys.size();
  std::vector<float> values(count), in, out;
  if (sampler.kind == SamplerKind::CubicSpline) {
    in.resize(count);
    out.resize(count);
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t k = keys.empty() ? i : keys[i];
    if (sampler.kind == SamplerKind::CubicSpline) {
      size_t base = k * 3 * valuesPerKey;
      in[i] = output[base + c];
      values[i] = output[base + valuesPerKey + c];
      out[i] = output[base + 2 * valuesPerKey + c];
    } else {
      values[i] = output[k * valuesPerKey + c];
    }
  }
  return makeCurve(times, std::move(values), sampler.kind, in, out);
}

// One curve per value the sampler drives, made once for all channels whose
// samplers read the same keys; their numbers count against what the
// document's accessors may give, as those they are made from.
const std::vector<const Scene::Curve*>& samplerCurves(const Sampler& sampler, size_t valuesPerKey,
                                                       ClipReading& reading, Scene::DocumentContent& content) {
  std::vector<const Scene::Curve*>& curves =
      reading.curves[{sampler.input, sampler.output, sampler.kind, valuesPerKey}];
  if (!curves.empty() || valuesPerKey == 0) return curves;
  std::vector<size_t> keys;
  Scene::KeyTimes times = sampler.times;
  if (reading.scope.onlyAt) {
    keys = keysForTime(sampler.times, *reading.scope.onlyAt);
    std::vector<float> kept;
    for (size_t k : keys) kept.push_back(sampler.times[k]);
    times = Scene::KeyTimes(std::move(kept));
  }
  reading.accessors.spend(uint64_t{times.size()} * valuesPerKey * (sampler.kind == SamplerKind::CubicSpline ? 3 : 1),
                          "animations[0].samplers[" + std::to_string(sampler.index) + "]: its curves'");
  for (size_t c = 0; c < valuesPerKey; ++c) {
    content.curves.push_back(componentCurve(sampler, times, keys, valuesPerKey, c));
    curves.push_back(content.curves.back().get());
  }
  return curves;
}

void animateTransform(Scene::Transform& transform, const Sampler& sampler, ClipReading& reading,
                      Scene::DocumentContent& content) {
  const std::vector<const Scene::Curve*>& curves = samplerCurves(sampler, transform.values.size(), reading, content);
  transform.animated = std::make_unique<Scene::AnimatedObject>(&transform.values, curves);
  if (transform.type == Scene::TransformType::Quaternion) transform.animated->interpolateAsQuaternion();
}

// Per channel, the accessors that no later channel's sampler reads.
std::vector<std::vector<int>> accessorsLastUsedBy(const tinygltf::Animation& animation) {
  std::map<int, size_t> last;
  for (size_t ch = 0; ch < animation.channels.size(); ++ch) {
    const int sampler = animation.channels[ch].sampler;
    if (sampler < 0 || static_cast<size_t>(sampler) >= animation.samplers.size()) continue;
    last[animation.samplers[static_cast<size_t>(sampler)].input] = ch;
    last[animation.samplers[static_cast<size_t>(sampler)].output] = ch;
  }
  std::vector<std::vector<int>> readers(animation.channels.size());
  for (const auto& [accessor, ch] : last) readers[ch].push_back(accessor);
  return readers;
}

class ReleaseAfter {
 public:
  ReleaseAfter(AccessorReads& reads, const std::vector<int>& accessors) : reads_(reads), accessors_(accessors) {}
  ~ReleaseAfter() {
    for (int accessor : accessors_) reads_.release(accessor);
  }
  ReleaseAfter(const ReleaseAfter&) = delete;
  ReleaseAfter& operator=(const ReleaseAfter&) = delete;

 private:
  AccessorReads& reads_;
  const std::vector<int>& accessors_;
};

float staticWeight(const tinygltf::Model& model, const tinygltf::Node& node, size_t target) {
  const std::vector<double>& weights =
      node.weights.empty() ? model.meshes[static_cast<size_t>(node.mesh)].weights : node.weights;
  float weight = target < weights.size() ? static_cast<float>(weights[target]) : 0.0f;
  return std::isfinite(weight) ? weight : 0.0f;
}

void warnAboutOtherAnimations(const tinygltf::Model& model, const std::string& path) {
  if (model.animations.size() < 2) return;
  std::string names;
  for (size_t a = 1; a < model.animations.size(); ++a) {
    const std::string& name = model.animations[a].name;
    names += (a > 1 ? ", " : "") + (name.empty() ? "animations[" + std::to_string(a) + "]" : "'" + name + "'");
  }
  std::string first = model.animations[0].name.empty() ? "animations[0]" : "'" + model.animations[0].name + "'";
  Tools::errorMessage("Warning: %s: only the first animation %s is read; ignored: %s\n", path.c_str(), first.c_str(),
                      names.c_str());
}

}  // namespace

void readFirstAnimation(const tinygltf::Model& model, const std::string& path, GltfScene& scene,
                        const Import::AnimationScope& scope) {
  if (model.animations.empty()) return;
  warnAboutOtherAnimations(model, path);
  const tinygltf::Animation& animation = model.animations[0];
  Scene::DocumentContent& content = scene.content;
  std::map<std::pair<int, std::string>, bool> taken;  // (node, path) already animated
  ClipReading reading(model, scope);
  const std::vector<std::vector<int>> lastReaders = accessorsLastUsedBy(animation);

  for (size_t ch = 0; ch < animation.channels.size(); ++ch) {
    // The values of accessors no later channel reads are let go once this
    // one is done: the curves hold what they need.
    const ReleaseAfter release(reading.accessors, lastReaders[ch]);
    const tinygltf::AnimationChannel& channel = animation.channels[ch];
    std::string where = "animations[0].channels[" + std::to_string(ch) + "]";
    const std::string& target = channel.target_path;
    bool isTransform = target == "translation" || target == "rotation" || target == "scale";
    if (!isTransform && target != "weights") continue;
    if (channel.target_node < 0 || static_cast<size_t>(channel.target_node) >= model.nodes.size()) {
      throw GltfError(where + ": target node " + std::to_string(channel.target_node) + " does not exist");
    }
    Scene::Node* node = scene.nodeOf[static_cast<size_t>(channel.target_node)];
    if (node == nullptr || !taken.emplace(std::make_pair(channel.target_node, target), true).second) continue;
    const tinygltf::Node& source = model.nodes[static_cast<size_t>(channel.target_node)];

    if (isTransform) {
      // Nodes with a matrix cannot be animated; their transform is a Matrix.
      if (node->transforms.size() != 3) continue;
      size_t slot = target == "translation" ? 0 : target == "rotation" ? 1 : 2;
      Scene::Transform& transform = *node->transforms[slot];
      bool rotation = slot == 1;
      Sampler sampler = readSampler(animation, channel.sampler, where, reading);
      readOutput({rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, rotation}, transform.values.size(),
                 sampler, reading);
      animateTransform(transform, sampler, reading, content);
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
    Sampler sampler = readSampler(animation, channel.sampler, where, reading);
    readOutput({TINYGLTF_TYPE_SCALAR, true}, targets, sampler, reading);
    const std::vector<const Scene::Curve*>& curves = samplerCurves(sampler, targets, reading, content);
    for (size_t t = 0; t < targets; ++t) {
      const Scene::Curve* curve = curves[t];
      content.weightValues.push_back(std::make_unique<std::vector<float>>(1, staticWeight(model, source, t)));
      content.weightObjects.push_back(std::make_unique<Scene::AnimatedObject>(content.weightValues.back().get(),
                                                                                std::vector<const Scene::Curve*>{curve}));
      controller.morphTargets[t].weight = content.weightObjects.back().get();
    }
  }
}

}  // namespace Zent::Gltf
