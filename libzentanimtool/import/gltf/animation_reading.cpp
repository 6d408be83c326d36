#include "libzentanimtool/import/gltf/animation_reading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/import/gltf/accessor_data.h"
#include "libzentanimtool/import/gltf/accessor_reads.h"
#include "libzentanimtool/import/gltf/curve_building.h"
#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

struct Sampler {
  int index = 0;
  std::string where;          // "animations[a].samplers[index]"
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

std::string animationWhere(size_t a) { return "animations[" + std::to_string(a) + "]"; }

Sampler readSampler(const tinygltf::Model& model, size_t a, int index, const std::string& where,
                    ClipReading& reading) {
  const tinygltf::Animation& animation = model.animations[a];
  if (index < 0 || static_cast<size_t>(index) >= animation.samplers.size()) {
    throw GltfError(where + ": sampler " + std::to_string(index) + " does not exist");
  }
  const tinygltf::AnimationSampler& source = animation.samplers[static_cast<size_t>(index)];
  std::string samplerWhere = animationWhere(a) + ".samplers[" + std::to_string(index) + "]";
  Sampler sampler;
  sampler.index = index;
  sampler.where = samplerWhere;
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
    throw GltfError(sampler.where + ": output accessors[" +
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
                          sampler.where + ": its curves'");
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

// Per channel of the clip, in the order they are read, the accessors that
// no later channel's sampler reads.
std::vector<std::vector<int>> accessorsLastUsedBy(const tinygltf::Model& model, const std::vector<size_t>& clip) {
  std::map<int, size_t> last;
  size_t position = 0;
  for (size_t a : clip) {
    const tinygltf::Animation& animation = model.animations[a];
    for (const tinygltf::AnimationChannel& channel : animation.channels) {
      const int sampler = channel.sampler;
      if (sampler >= 0 && static_cast<size_t>(sampler) < animation.samplers.size()) {
        last[animation.samplers[static_cast<size_t>(sampler)].input] = position;
        last[animation.samplers[static_cast<size_t>(sampler)].output] = position;
      }
      ++position;
    }
  }
  std::vector<std::vector<int>> readers(position);
  for (const auto& [accessor, at] : last) readers[at].push_back(accessor);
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

bool isCompiledPath(const std::string& path) {
  return path == "translation" || path == "rotation" || path == "scale" || path == "weights";
}

std::string animationName(const tinygltf::Model& model, size_t a) {
  const std::string& name = model.animations[a].name;
  return name.empty() ? animationWhere(a) : "'" + name + "'";
}

std::string animationNames(const tinygltf::Model& model, size_t from) {
  std::string names;
  for (size_t a = from; a < model.animations.size(); ++a) names += (a > from ? ", " : "") + animationName(model, a);
  return names;
}

// True when no value is animated by channels of two different animations:
// then the animations are one motion split by node (as converters write it).
bool animateDifferentValues(const tinygltf::Model& model) {
  std::map<std::pair<int, std::string>, size_t> animationOf;
  for (size_t a = 0; a < model.animations.size(); ++a) {
    for (const tinygltf::AnimationChannel& channel : model.animations[a].channels) {
      if (!isCompiledPath(channel.target_path) || channel.target_node < 0) continue;
      auto [at, inserted] = animationOf.emplace(std::make_pair(channel.target_node, channel.target_path), a);
      if (!inserted && at->second != a) return false;
    }
  }
  return true;
}

// The animation named by `choice`: by name first, else by its index in
// decimal digits.
size_t chosenAnimation(const tinygltf::Model& model, const std::string& choice) {
  for (size_t a = 0; a < model.animations.size(); ++a) {
    if (model.animations[a].name == choice) return a;
  }
  if (choice.find_first_not_of("0123456789") == std::string::npos && choice.size() <= 9) {
    size_t index = std::stoul(choice);
    if (index < model.animations.size()) return index;
  }
  std::string known = model.animations.empty()
                          ? "the document has none"
                          : "the document has " + std::to_string(model.animations.size()) + ": " + animationNames(model, 0);
  throw GltfError("animations: no animation '" + choice + "' (" + known + ")");
}

// The animations that make the clip, in document order.
std::vector<size_t> clipAnimations(const tinygltf::Model& model, const std::string& path, const std::string& choice) {
  if (!choice.empty()) return {chosenAnimation(model, choice)};
  std::vector<size_t> all;
  for (size_t a = 0; a < model.animations.size(); ++a) all.push_back(a);
  if (all.size() < 2) return all;
  if (animateDifferentValues(model)) {
    Tools::warningMessage("Note: %s: its %zu animations animate different values and are compiled together as one "
                        "clip: %s (choose one by name or index to compile it alone)\n",
                        path.c_str(), all.size(), animationNames(model, 0).c_str());
    return all;
  }
  Tools::warningMessage("Warning: %s: only the first animation %s is read; ignored: %s (choose another by name or "
                      "index)\n",
                      path.c_str(), animationName(model, 0).c_str(), animationNames(model, 1).c_str());
  return {0};
}

// Channels the compile does not take, gathered by reason and reported in
// one warning line.
class IgnoredChannels {
 public:
  enum Reason { POINTER, OTHER_PATH, NO_NODE, OUTSIDE_SCENE, NOT_JOINT, MATRIX_NODE, REPEATED, NO_TARGETS, SHARED_MESH, COUNT };

  void add(Reason reason, const std::string& label) {
    std::vector<std::string>& labels = labels_[reason];
    ++counts_[reason];
    ++total_;
    if (std::find(labels.begin(), labels.end(), label) != labels.end()) return;
    if (labels.size() < MAX_LABELS) {
      labels.push_back(label);
    } else {
      more_[reason] = true;
    }
  }

  void report(const std::string& path) const {
    if (total_ == 0) return;
    static const char* const WHAT[COUNT] = {
        "on KHR_animation_pointer targets",
        "on other paths",
        "on targets without a node",
        "on nodes outside the scene",
        "on nodes that are not joints",
        "on nodes given by a matrix",
        "on values an earlier channel animates",
        "on weights of nodes without morph targets",
        "on weights of a mesh an earlier channel animates"};
    std::string text;
    for (int r = 0; r < COUNT; ++r) {
      if (counts_[r] == 0) continue;
      text += (text.empty() ? "" : "; ") + std::to_string(counts_[r]) + " " + WHAT[r] + " (";
      for (size_t l = 0; l < labels_[r].size(); ++l) text += (l ? ", " : "") + labels_[r][l];
      text += more_[r] ? ", ...)" : ")";
    }
    Tools::warningMessage("Warning: %s: animation channels not compiled (%zu): %s\n", path.c_str(), total_, text.c_str());
  }

 private:
  static constexpr size_t MAX_LABELS = 4;
  std::vector<std::string> labels_[COUNT];
  size_t counts_[COUNT] = {};
  bool more_[COUNT] = {};  // labels left out
  size_t total_ = 0;
};

std::string nodeLabel(const tinygltf::Model& model, int node) {
  if (node < 0 || static_cast<size_t>(node) >= model.nodes.size()) return "node " + std::to_string(node);
  const std::string& name = model.nodes[static_cast<size_t>(node)].name;
  return name.empty() ? "nodes[" + std::to_string(node) + "]" : "'" + name + "'";
}

}  // namespace

void readAnimations(const tinygltf::Model& model, const std::string& path, const std::string& choice,
                    GltfScene& scene, const Import::AnimationScope& scope) {
  const std::vector<size_t> clip = clipAnimations(model, path, choice);
  Scene::DocumentContent& content = scene.content;
  for (const tinygltf::Animation& animation : model.animations) content.facts.animationNames.push_back(animation.name);
  content.facts.clipAnimations = clip;
  std::set<std::pair<int, std::string>> taken;  // (node, path) already animated
  ClipReading reading(model, scope);
  IgnoredChannels ignored;
  const std::vector<std::vector<int>> lastReaders = accessorsLastUsedBy(model, clip);
  size_t position = 0;  // of the channel in the clip

  for (size_t a : clip) {
    const tinygltf::Animation& animation = model.animations[a];
    for (size_t ch = 0; ch < animation.channels.size(); ++ch) {
      // The values of accessors no later channel reads are let go once this
      // one is done: the curves hold what they need.
      const ReleaseAfter release(reading.accessors, lastReaders[position++]);
      const tinygltf::AnimationChannel& channel = animation.channels[ch];
      std::string where = animationWhere(a) + ".channels[" + std::to_string(ch) + "]";
      const std::string& target = channel.target_path;
      if (!isCompiledPath(target)) {
        ignored.add(target == "pointer" ? IgnoredChannels::POINTER : IgnoredChannels::OTHER_PATH, where);
        continue;
      }
      bool isTransform = target != "weights";
      if (channel.target_node < 0) {  // an extension's target
        ignored.add(IgnoredChannels::NO_NODE, where);
        continue;
      }
      if (static_cast<size_t>(channel.target_node) >= model.nodes.size()) {
        throw GltfError(where + ": target node " + std::to_string(channel.target_node) + " does not exist");
      }
      const size_t n = static_cast<size_t>(channel.target_node);
      const std::string label = nodeLabel(model, channel.target_node);
      Scene::Node* node = scene.nodeOf[n];
      if (node == nullptr) {
        ignored.add(IgnoredChannels::OUTSIDE_SCENE, label);
        continue;
      }
      if (!taken.emplace(channel.target_node, target).second) {
        ignored.add(IgnoredChannels::REPEATED, where);
        continue;
      }
      const tinygltf::Node& source = model.nodes[n];

      if (isTransform) {
        if (!scene.inHierarchy[n]) {
          ignored.add(IgnoredChannels::NOT_JOINT, label);
          continue;
        }
        // Nodes with a matrix cannot be animated; their transform is a Matrix.
        if (node->transforms.size() != 3) {
          ignored.add(IgnoredChannels::MATRIX_NODE, label);
          continue;
        }
        size_t slot = target == "translation" ? 0 : target == "rotation" ? 1 : 2;
        Scene::Transform& transform = *node->transforms[slot];
        bool rotation = slot == 1;
        Sampler sampler = readSampler(model, a, channel.sampler, where, reading);
        readOutput({rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, rotation}, transform.values.size(), sampler,
                   reading);
        animateTransform(transform, sampler, reading, content);
        continue;
      }

      // weights: one curve per morph target of the node's mesh.
      int controllerIndex = source.mesh >= 0 && static_cast<size_t>(source.mesh) < model.meshes.size()
                                ? scene.controllerOfMesh[static_cast<size_t>(source.mesh)]
                                : -1;
      if (controllerIndex < 0) {
        ignored.add(IgnoredChannels::NO_TARGETS, label);
        continue;
      }
      Scene::Controller& controller = content.controllers[static_cast<size_t>(controllerIndex)];
      // A mesh used by several nodes takes the first animated one's weights.
      bool animated = false;
      for (const Scene::MorphTarget& morphTarget : controller.morphTargets) animated = animated || morphTarget.weight;
      if (animated) {
        ignored.add(IgnoredChannels::SHARED_MESH, label);
        continue;
      }
      size_t targets = controller.morphTargets.size();
      Sampler sampler = readSampler(model, a, channel.sampler, where, reading);
      readOutput({TINYGLTF_TYPE_SCALAR, true}, targets, sampler, reading);
      const std::vector<const Scene::Curve*>& curves = samplerCurves(sampler, targets, reading, content);
      for (size_t t = 0; t < targets; ++t) {
        const Scene::Curve* curve = curves[t];
        content.weightValues.push_back(std::make_unique<std::vector<float>>(1, staticWeight(model, source, t)));
        content.weightObjects.push_back(std::make_unique<Scene::AnimatedObject>(
            content.weightValues.back().get(), std::vector<const Scene::Curve*>{curve}));
        controller.morphTargets[t].weight = content.weightObjects.back().get();
      }
    }
  }
  ignored.report(path);
}

}  // namespace Zent::Gltf
