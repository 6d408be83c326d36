#include "libzentanimtool/import/collada/animation_reader.h"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "libzentanimtool/import/collada/animation_clips.h"
#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/sid_index.h"
#include "libzentanimtool/import/collada/target_address.h"
#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

// The values a channel drives: the curve slots of the targeted element and,
// in the order of the sampler's output components, the slots it fills.
struct ChannelValues {
  std::vector<const Curve*>* slots = nullptr;
  std::vector<size_t> indices;
};

// The <source> elements a sampler reads: samplers that read the same ones
// have the same curves, which are then made and stored once.
struct SamplerSources {
  const XmlElement* input = nullptr;
  const XmlElement* output = nullptr;
  const XmlElement* interpolation = nullptr;  // null: every segment LINEAR
  const XmlElement* inTangent = nullptr;      // null unless some segment needs tangents
  const XmlElement* outTangent = nullptr;
  auto operator<=>(const SamplerSources&) const = default;
};

struct Sampler {
  SamplerSources sources;
  FloatAccessor input;
  FloatAccessor output;
  KeyTimes times;                    // shared by the sampler's curves
  KeyInterpolations interpolations;  // per key
  bool usesTangents = false;                  // some segment is BEZIER or HERMITE
  bool tangents2D = false;                    // (time, value) pairs rather than values
  FloatAccessor inTangents;
  FloatAccessor outTangents;
};

Interpolation interpolationNamed(const XmlElement* source, std::string_view name) {
  if (name == "LINEAR") return Interpolation::Linear;
  if (name == "STEP") return Interpolation::Step;
  if (name == "BEZIER") return Interpolation::Bezier;
  if (name == "HERMITE") return Interpolation::Hermite;
  failAt(source, "interpolation '" + std::string(name) + "' is not supported");
}

// Value index of a member of a transform (.X .Y .Z .ANGLE), if it has one.
std::optional<size_t> memberIndex(TransformType type, std::string_view member) {
  bool vector = type == TransformType::Translate || type == TransformType::Scale || type == TransformType::Rotate;
  if (vector && member == "X") return 0;
  if (vector && member == "Y") return 1;
  if (vector && member == "Z") return 2;
  if (type == TransformType::Rotate && member == "ANGLE") return 3;
  return std::nullopt;
}

class AnimationReader {
 public:
  AnimationReader(const XmlElement* collada, LoadContext& context) : collada_(collada), context_(context) {}

  void readChannel(const XmlElement* channel) {
    std::optional<TargetAddress> address = parseTargetAddress(attributeOr(channel, "target", ""));
    if (!address) return;
    std::optional<ChannelValues> values = resolve(*address);
    if (!values) return;
    bool anyFree = false;
    for (size_t index : values->indices) {
      const Curve* slot = (*values->slots)[index];
      anyFree = anyFree || slot == nullptr;
      if (slot != nullptr) noteSecondChannel(channel, index, *values);
    }
    if (!anyFree) return;  // an earlier channel animates all of them

    std::string_view url = attributeOr(channel, "source", "");
    const XmlElement* samplerElement = context_.ids.resolveUrl(url);
    if (!isElement(samplerElement, "sampler")) failAt(channel, "source '" + std::string(url) + "' names no <sampler>");
    const Sampler& sampler = samplerFor(samplerElement);
    if (sampler.input.count == 0) return;  // a curve without keys animates nothing
    if (sampler.output.stride < values->indices.size()) {
      failAt(samplerElement, "its OUTPUT has " + std::to_string(sampler.output.stride) + " values per key but target '" +
                                 std::string(attributeOr(channel, "target", "")) + "' needs " +
                                 std::to_string(values->indices.size()));
    }
    for (size_t component = 0; component < values->indices.size(); ++component) {
      const Curve*& slot = (*values->slots)[values->indices[component]];
      if (slot == nullptr) {
        slot = curveFor(sampler, component);
        std::vector<const XmlElement*>& owners = channelOf_[values->slots];
        owners.resize(values->slots->size(), nullptr);
        owners[values->indices[component]] = channel;
      }
    }
  }

  // Several channels on one value (two clips in one file, some exporters'
  // habit): the first in document order is used; the others are counted
  // for one warning.
  std::optional<Scene::ReadingWarning> secondChannelWarning() const {
    if (secondChannels_ == 0) return std::nullopt;
    std::string text = std::to_string(secondChannels_) + (secondChannels_ == 1 ? " channel animates" : " channels animate") +
                       " values that an earlier channel already animates; the earlier one is used (first: target '" +
                       firstSecond_.target + "' of " + firstSecond_.animation + ", used: that of " +
                       firstSecond_.usedAnimation + ")";
    return Scene::ReadingWarning{true, text};
  }

 private:
  std::optional<ChannelValues> resolve(const TargetAddress& address) {
    const XmlElement* element = context_.ids.find(address.id);
    for (std::string_view sid : address.sids) {
      if (element == nullptr) return std::nullopt;
      element = sids().find(element, sid);
    }
    if (element == nullptr) return std::nullopt;

    ChannelValues values;
    size_t valueCount = 0;
    bool isMatrix = false;
    std::optional<TransformType> type;
    if (auto transform = context_.transforms.find(element); transform != context_.transforms.end()) {
      valueCount = transform->second->values.size();
      type = transform->second->type;
      isMatrix = *type == TransformType::Matrix;
      values.slots = &context_.transformCurves[transform->second];
      values.slots->resize(valueCount, nullptr);
    } else if (auto weights = context_.morphWeights.find(element); weights != context_.morphWeights.end()) {
      valueCount = weights->second.count;
      values.slots = &context_.weightCurves[weights->second.controllerIndex];
    } else {
      return std::nullopt;  // a camera, light, material, an unused node...
    }

    switch (address.selection) {
      case TargetAddress::Selection::Whole:
        for (size_t i = 0; i < valueCount; ++i) values.indices.push_back(i);
        break;
      case TargetAddress::Selection::Member: {
        std::optional<size_t> index = type ? memberIndex(*type, address.member) : std::nullopt;
        if (!index) return std::nullopt;
        values.indices.push_back(*index);
        break;
      }
      case TargetAddress::Selection::Index:
        if (address.index >= valueCount) return std::nullopt;
        values.indices.push_back(address.index);
        break;
      case TargetAddress::Selection::Index2:
        // (row)(column) of the matrix as its text is written, row by row.
        if (!isMatrix || address.index >= 4 || address.secondIndex >= 4) return std::nullopt;
        values.indices.push_back(address.index * 4 + address.secondIndex);
        break;
    }
    if (values.indices.empty()) return std::nullopt;
    return values;
  }

  // Built when the first target with a sid is resolved.
  const SidIndex& sids() {
    if (!sids_) sids_.emplace(collada_);
    return *sids_;
  }

  const XmlElement* inputSource(const XmlElement* samplerElement, std::string_view semantic, bool required) {
    for (const XmlElement* input = firstChildElement(samplerElement); input != nullptr; input = nextSiblingElement(input)) {
      if (!isElement(input, "input") || attributeOr(input, "semantic", "") != semantic) continue;
      std::string_view url = attributeOr(input, "source", "");
      const XmlElement* source = context_.ids.resolveUrl(url);
      if (!isElement(source, "source")) failAt(input, "source '" + std::string(url) + "' names no <source>");
      return source;
    }
    if (required) failAt(samplerElement, "has no " + std::string(semantic) + " input");
    return nullptr;
  }

  const Sampler& samplerFor(const XmlElement* element) {
    if (auto found = samplers_.find(element); found != samplers_.end()) return found->second;
    Sampler sampler;
    sampler.sources.input = inputSource(element, "INPUT", true);
    sampler.input = context_.sources.floats(sampler.sources.input);
    size_t keys = sampler.input.count;
    sampler.times = timesOf(sampler.sources.input, sampler.input);
    sampler.sources.output = inputSource(element, "OUTPUT", true);
    sampler.output = context_.sources.floats(sampler.sources.output);
    checkKeyCount(element, "OUTPUT", sampler.output.count, keys);

    // Without an INTERPOLATION input every segment is LINEAR.
    sampler.interpolations = KeyInterpolations(keys, Interpolation::Linear);
    if (const XmlElement* source = inputSource(element, "INTERPOLATION", false)) {
      sampler.sources.interpolation = source;
      sampler.interpolations = interpolationsOf(element, source, keys);
    }
    for (size_t k = 0; k + 1 < keys; ++k) {
      Interpolation interpolation = sampler.interpolations[k];
      if (interpolation == Interpolation::Bezier || interpolation == Interpolation::Hermite) sampler.usesTangents = true;
    }
    if (sampler.usesTangents) readTangents(element, sampler);
    return samplers_.emplace(element, std::move(sampler)).first->second;
  }

  // The key times of an INPUT source, checked to never go back; samplers
  // that share the source share the list.
  KeyTimes timesOf(const XmlElement* source, const FloatAccessor& input) {
    if (auto found = timesBySource_.find(source); found != timesBySource_.end()) return found->second;
    size_t keys = input.count;
    for (size_t k = 1; k < keys; ++k) {
      if (input.at(k, 0) < input.at(k - 1, 0)) failAt(source, "key times go back at key " + std::to_string(k));
    }
    std::vector<float> times(keys);
    for (size_t k = 0; k < keys; ++k) times[k] = input.at(k, 0);
    return timesBySource_.emplace(source, KeyTimes(std::move(times))).first->second;
  }

  // The interpolations of an INTERPOLATION source, one per key of the
  // sampler's INPUT; samplers that share the source share them.
  KeyInterpolations interpolationsOf(const XmlElement* samplerElement, const XmlElement* source, size_t keys) {
    if (auto found = interpolationsBySource_.find(source); found != interpolationsBySource_.end()) {
      checkKeyCount(samplerElement, "INTERPOLATION", found->second.size(), keys);
      return found->second;
    }
    std::vector<std::string_view> names = context_.sources.names(source);
    checkKeyCount(samplerElement, "INTERPOLATION", names.size(), keys);
    std::vector<Interpolation> interpolations(keys);
    for (size_t k = 0; k < keys; ++k) interpolations[k] = interpolationNamed(source, names[k]);
    return interpolationsBySource_.emplace(source, KeyInterpolations(std::move(interpolations))).first->second;
  }

  void checkKeyCount(const XmlElement* element, const char* semantic, size_t count, size_t keys) {
    if (count != keys) {
      failAt(element, "its " + std::string(semantic) + " has " + std::to_string(count) + " keys but its INPUT has " +
                          std::to_string(keys));
    }
  }

  // Tangents of current exporters are (time, value) pairs, one per output
  // value; older ones wrote the value part only.
  void readTangents(const XmlElement* element, Sampler& sampler) {
    const XmlElement* inSource = inputSource(element, "IN_TANGENT", false);
    const XmlElement* outSource = inputSource(element, "OUT_TANGENT", false);
    if (inSource == nullptr || outSource == nullptr) {
      failAt(element, "has BEZIER or HERMITE segments but no IN_TANGENT or OUT_TANGENT input");
    }
    sampler.sources.inTangent = inSource;
    sampler.sources.outTangent = outSource;
    sampler.inTangents = context_.sources.floats(inSource);
    sampler.outTangents = context_.sources.floats(outSource);
    checkKeyCount(element, "IN_TANGENT", sampler.inTangents.count, sampler.input.count);
    checkKeyCount(element, "OUT_TANGENT", sampler.outTangents.count, sampler.input.count);
    size_t stride = sampler.output.stride;
    for (const FloatAccessor* tangents : {&sampler.inTangents, &sampler.outTangents}) {
      bool is2D = tangents->stride == 2 * stride;
      if (!is2D && tangents->stride != stride) {
        failAt(element, "tangents have " + std::to_string(tangents->stride) + " values per key for " +
                            std::to_string(stride) + " output values");
      }
      if (tangents == &sampler.inTangents) sampler.tangents2D = is2D;
      if (is2D != sampler.tangents2D) failAt(element, "IN_TANGENT and OUT_TANGENT differ in kind");
    }
  }

  // The curve of one output component; its keys are filled in by
  // fillCurves once every channel is read.
  const Curve* curveFor(const Sampler& sampler, size_t component) {
    std::pair<SamplerSources, size_t> key(sampler.sources, component);
    if (auto found = curves_.find(key); found != curves_.end()) return found->second;
    auto curve = std::make_unique<Curve>();
    Curve* result = curve.get();
    context_.content.curves.push_back(std::move(curve));
    curves_.emplace(key, result);
    pendingCurves_.push_back({result, &sampler, component});
    return result;
  }

 public:
  // Copies the keys into the curves, releasing each parsed array once the
  // last curve that reads it is filled: a long clip's arrays and its curves
  // are never all in memory at once.
  void fillCurves() {
    std::unordered_map<const XmlElement*, size_t> readers;
    for (const PendingCurve& pending : pendingCurves_) {
      for (const FloatAccessor* accessor : arraysOf(*pending.sampler)) ++readers[accessor->array];
    }
    for (const PendingCurve& pending : pendingCurves_) {
      fill(*pending.sampler, pending.component, *pending.curve);
      for (const FloatAccessor* accessor : arraysOf(*pending.sampler)) {
        if (--readers[accessor->array] == 0) context_.sources.release(accessor->array);
      }
    }
    pendingCurves_.clear();
  }

 private:
  struct PendingCurve {
    Curve* curve;
    const Sampler* sampler;
    size_t component;
  };

  static std::vector<const FloatAccessor*> arraysOf(const Sampler& sampler) {
    if (!sampler.usesTangents) return {&sampler.output};
    return {&sampler.output, &sampler.inTangents, &sampler.outTangents};
  }

  void fill(const Sampler& sampler, size_t component, Curve& curve) {
    size_t keys = sampler.input.count;
    curve.times = sampler.times;
    curve.values.resize(keys);
    for (size_t k = 0; k < keys; ++k) curve.values[k] = sampler.output.at(k, component);
    curve.interpolations = sampler.interpolations;
    if (sampler.usesTangents) fillTangents(sampler, component, curve);
  }

  // 2D tangents are kept as written: control points for BEZIER, tangent
  // vectors for HERMITE. 1D tangents (value part only) become, for segment k:
  //   BEZIER   P1 = ((2 t_k + t_k+1) / 3, v_k + out_k),
  //            P2 = ((t_k + 2 t_k+1) / 3, v_k+1 - in_k+1)
  //   HERMITE  T0 = (t_k+1 - t_k, out_k), T1 = (t_k+1 - t_k, in_k+1),
  //            i.e. the time runs evenly over the segment and the values are
  //            slopes per unit of the curve parameter.
  void fillTangents(const Sampler& sampler, size_t component, Curve& curve) {
    size_t keys = curve.times.size();
    curve.inTangents.resize(keys);
    curve.outTangents.resize(keys);
    if (sampler.tangents2D) {
      for (size_t k = 0; k < keys; ++k) {
        curve.inTangents[k] = {sampler.inTangents.at(k, 2 * component), sampler.inTangents.at(k, 2 * component + 1)};
        curve.outTangents[k] = {sampler.outTangents.at(k, 2 * component),
                                sampler.outTangents.at(k, 2 * component + 1)};
      }
      return;
    }
    const std::vector<float>& t = curve.times;
    const std::vector<float>& v = curve.values;
    for (size_t k = 0; k < keys; ++k) curve.inTangents[k] = curve.outTangents[k] = {t[k], v[k]};
    for (size_t k = 0; k + 1 < keys; ++k) {
      float out = sampler.outTangents.at(k, component);
      float in = sampler.inTangents.at(k + 1, component);
      if (curve.interpolations[k] == Interpolation::Bezier) {
        curve.outTangents[k] = {(2.0f * t[k] + t[k + 1]) / 3.0f, v[k] + out};
        curve.inTangents[k + 1] = {(t[k] + 2.0f * t[k + 1]) / 3.0f, v[k + 1] - in};
      } else if (curve.interpolations[k] == Interpolation::Hermite) {
        float span = t[k + 1] - t[k];
        curve.outTangents[k] = {span, out};
        curve.inTangents[k + 1] = {span, in};
      }
    }
  }

  static std::string animationOf(const XmlElement* channel) {
    return channel->parent != nullptr ? describe(channel->parent) : std::string("<animation>");
  }

  void noteSecondChannel(const XmlElement* channel, size_t index, const ChannelValues& values) {
    if (countedSecond_ == channel) return;  // one count per channel
    countedSecond_ = channel;
    if (secondChannels_++ > 0) return;
    const XmlElement* owner = nullptr;
    if (auto found = channelOf_.find(values.slots); found != channelOf_.end() && index < found->second.size())
      owner = found->second[index];
    firstSecond_.target = std::string(attributeOr(channel, "target", ""));
    firstSecond_.animation = animationOf(channel);
    firstSecond_.usedAnimation = owner != nullptr ? animationOf(owner) : std::string("an earlier one");
  }

  struct SecondChannel {
    std::string target;
    std::string animation;
    std::string usedAnimation;
  };

  const XmlElement* collada_;
  LoadContext& context_;
  // The channel that filled each curve slot.
  std::unordered_map<const std::vector<const Curve*>*, std::vector<const XmlElement*>> channelOf_;
  const XmlElement* countedSecond_ = nullptr;
  size_t secondChannels_ = 0;
  SecondChannel firstSecond_;
  std::optional<SidIndex> sids_;
  std::unordered_map<const XmlElement*, Sampler> samplers_;
  std::unordered_map<const XmlElement*, KeyTimes> timesBySource_;
  std::unordered_map<const XmlElement*, KeyInterpolations> interpolationsBySource_;
  std::map<std::pair<SamplerSources, size_t>, const Curve*> curves_;
  std::vector<PendingCurve> pendingCurves_;  // in the order the curves were made
};

}  // namespace

void readAnimations(const XmlElement* collada, const std::string& clipChoice, LoadContext& context) {
  std::optional<ChosenClip> clip;
  if (!clipChoice.empty()) {
    clip = chooseAnimationClip(collada, context.ids, clipChoice);
    context.content.sampleSpan = Scene::TimeSpan{clip->start, clip->end};
    context.content.facts.clipAnimations = {clip->index};
  }
  // With a chosen clip, a channel is read when one of the <animation>
  // elements around it is instanced by the clip.
  auto inClip = [&](const XmlElement* channel) {
    if (!clip) return true;
    for (const XmlElement* a = channel->parent; isElement(a, "animation"); a = a->parent) {
      if (clip->animations.count(a)) return true;
    }
    return false;
  };
  AnimationReader reader(collada, context);
  forEachChildElement(collada, [&](const XmlElement* library) {
    if (!isElement(library, "library_animations")) return;
    // Channels in document order, however deeply their animations nest.
    walkElements(library, [&](const XmlElement* element) {
      if (isElement(element, "channel") && isElement(element->parent, "animation") && inClip(element)) {
        reader.readChannel(element);
      }
      return isElement(element, "animation");
    });
  });
  reader.fillCurves();
  if (std::optional<Scene::ReadingWarning> warning = reader.secondChannelWarning())
    context.content.warnings.push_back(std::move(*warning));
}

}  // namespace Zent::Collada
