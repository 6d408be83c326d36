// Decoding a stored animation image into key lists: constant keys first, then
// per frame set the initial keys and the intra keys, then hold detection.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/track_access.h"
#include "libzentanimtool/reader/animation_reader.h"

namespace Zent::Tools {
namespace {

// An image whose tables or value sequences do not agree with each other.
[[noreturn]] ZENT_PRINTF_FORMAT(1, 2) void rejectInconsistentAnimation(const char* format, ...) {
  char detail[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  errorMessage("Invalid zent animation binary: %s\n", detail);
  raiseError("libzentanimtool_animation(2500)");
}

const char* const KIND_NAMES[4] = {"rotation", "translation", "scale", "user channel"};

// The error identifiers of unsupported compression types, per kind.
struct TypeErrors {
  const char* constant;
  const char* initial;
  const char* intra;
};
const TypeErrors TYPE_ERRORS[4] = {
    {"libzentanimtool_animation(2174)", "libzentanimtool_animation(2282)", "libzentanimtool_animation(2392)"},
    {"libzentanimtool_animation(2198)", "libzentanimtool_animation(2307)", "libzentanimtool_animation(2423)"},
    {"libzentanimtool_animation(2222)", "libzentanimtool_animation(2332)", "libzentanimtool_animation(2454)"},
    {"libzentanimtool_animation(2246)", "libzentanimtool_animation(2357)", "libzentanimtool_animation(2485)"},
};

bool isKnownType(TrackKind kind, uint32_t type) {
  return type == COMPRESSION_TYPE_NONE || type == COMPRESSION_TYPE_BITPACKED ||
         (kind == TrackKind::Rotation && type == COMPRESSION_TYPE_SMALLEST_3);
}

// One stored value sequence of one kind (a constant section, or a frame set's
// initial or intra values), taken value by value. Only the member of the
// kind's compression type is used; an unsupported type raises its
// identifier when a value is wanted.
class StoredValues {
 public:
  StoredValues(TrackKind kind, uint32_t type, const std::vector<Raw4>* raw, const std::vector<uint64_t>* smallest3,
               const std::vector<uint32_t>* userRaw, const std::vector<uint8_t>& bits)
      : kind_(kind), type_(type), raw_(raw), smallest3_(smallest3), userRaw_(userRaw), bits_(bits) {}

  void take(const PackingSpec* spec, float value[4], const char* unsupportedTypeError) {
    if (!isKnownType(kind_, type_)) raiseError(unsupportedTypeError);
    if (type_ == COMPRESSION_TYPE_BITPACKED) {
      if (bits_.exhausted(valueWidth(kind_, *spec))) exhaustedError();
      for (int k = 0; k < 4; ++k) value[k] = 0;
      readPacked(bits_, kind_, *spec, value);
      if (kind_ == TrackKind::Translation || kind_ == TrackKind::Scale) value[3] = 1;
    } else if (type_ == COMPRESSION_TYPE_SMALLEST_3) {
      if (next_ >= smallest3_->size()) exhaustedError();
      decodeSmallest3((*smallest3_)[next_++], value);
    } else if (kind_ == TrackKind::User) {
      if (next_ >= userRaw_->size()) exhaustedError();
      float v;
      std::memcpy(&v, &(*userRaw_)[next_++], 4);
      for (int k = 0; k < 4; ++k) value[k] = v;
    } else {
      if (next_ >= raw_->size()) exhaustedError();
      const Raw4& stored = (*raw_)[next_++];
      for (int k = 0; k < 4; ++k) value[k] = stored[k];
    }
  }

 private:
  [[noreturn]] void exhaustedError() const {
    rejectInconsistentAnimation("more %s keys than stored %s values", KIND_NAMES[static_cast<int>(kind_)],
                                KIND_NAMES[static_cast<int>(kind_)]);
  }

  TrackKind kind_;
  uint32_t type_;
  const std::vector<Raw4>* raw_;
  const std::vector<uint64_t>* smallest3_;
  const std::vector<uint32_t>* userRaw_;
  BitReader bits_;
  size_t next_ = 0;
};

// The tables, specs and compression type of one kind.
struct KindLayout {
  TrackKind kind;
  uint32_t type;
  const std::vector<uint16_t>& constantChannels;
  const std::vector<uint16_t>& animatedChannels;
  const std::vector<PackingSpec>& specs;
};

std::vector<KindLayout> layoutsOf(const LoadedAnimation& loaded) {
  const CompressionInfo& types = loaded.compression;
  return {
      {TrackKind::Rotation, types.compressionTypeRotation, loaded.constantRotationChannels,
       loaded.animatedRotationChannels, loaded.rotationSpecs},
      {TrackKind::Translation, types.compressionTypeTranslation, loaded.constantTranslationChannels,
       loaded.animatedTranslationChannels, loaded.translationSpecs},
      {TrackKind::Scale, types.compressionTypeScale, loaded.constantScaleChannels, loaded.animatedScaleChannels,
       loaded.scaleSpecs},
      {TrackKind::User, types.compressionTypeUser, loaded.constantUserChannels, loaded.animatedUserChannels,
       loaded.userSpecs},
  };
}

// The spec of bit-packed values (entry 0: constants, 1 + c: animated channel c).
const PackingSpec* specFor(const KindLayout& layout, size_t entry) {
  if (layout.type != COMPRESSION_TYPE_BITPACKED) return nullptr;
  if (entry >= layout.specs.size())
    rejectInconsistentAnimation("no packing spec %zu for %s channels", entry, KIND_NAMES[static_cast<int>(layout.kind)]);
  return &layout.specs[entry];
}

// The key list a table entry names; an entry beyond the tracks is damage.
std::vector<AnimationKey>& checkedKeysOf(Animation& animation, TrackKind kind, uint16_t channel) {
  const size_t count = channelCount(animation, kind);
  if (channel >= count)
    rejectInconsistentAnimation("a %s table names channel %u of %zu", KIND_NAMES[static_cast<int>(kind)], channel, count);
  return keysOf(animation, kind, channel);
}

void appendKey(std::vector<AnimationKey>& keys, float time, StoredValues& values, const PackingSpec* spec,
               const char* unsupportedTypeError) {
  AnimationKey key;
  key.time = time;
  values.take(spec, key.value, unsupportedTypeError);
  keys.push_back(key);
}

StoredValues constantValues(const LoadedAnimation& loaded, const KindLayout& layout) {
  switch (layout.kind) {
    case TrackKind::Rotation:
      return {layout.kind, layout.type, &loaded.constantRotationsRaw, &loaded.constantRotationsSmallest3, nullptr,
              loaded.constantRotationBits};
    case TrackKind::Translation:
      return {layout.kind, layout.type, &loaded.constantTranslationsRaw, nullptr, nullptr,
              loaded.constantTranslationBits};
    case TrackKind::Scale:
      return {layout.kind, layout.type, &loaded.constantScalesRaw, nullptr, nullptr, loaded.constantScaleBits};
    default:
      return {layout.kind, layout.type, nullptr, nullptr, &loaded.constantUserValuesRaw, loaded.constantUserBits};
  }
}

StoredValues initialValues(const LoadedFrameSet& frameSet, const KindLayout& layout) {
  switch (layout.kind) {
    case TrackKind::Rotation:
      return {layout.kind, layout.type, &frameSet.initialRotationsRaw, &frameSet.initialRotationsSmallest3, nullptr,
              frameSet.initialRotationBits};
    case TrackKind::Translation:
      return {layout.kind, layout.type, &frameSet.initialTranslationsRaw, nullptr, nullptr,
              frameSet.initialTranslationBits};
    case TrackKind::Scale:
      return {layout.kind, layout.type, &frameSet.initialScalesRaw, nullptr, nullptr, frameSet.initialScaleBits};
    default:
      return {layout.kind, layout.type, nullptr, nullptr, &frameSet.initialUserValuesRaw, frameSet.initialUserBits};
  }
}

StoredValues intraValues(const LoadedFrameSet& frameSet, const KindLayout& layout) {
  switch (layout.kind) {
    case TrackKind::Rotation:
      return {layout.kind, layout.type, &frameSet.intraRotationsRaw, &frameSet.intraRotationsSmallest3, nullptr,
              frameSet.intraRotationBits};
    case TrackKind::Translation:
      return {layout.kind, layout.type, &frameSet.intraTranslationsRaw, nullptr, nullptr,
              frameSet.intraTranslationBits};
    case TrackKind::Scale:
      return {layout.kind, layout.type, &frameSet.intraScalesRaw, nullptr, nullptr, frameSet.intraScaleBits};
    default:
      return {layout.kind, layout.type, nullptr, nullptr, &frameSet.intraUserValuesRaw, frameSet.intraUserBits};
  }
}

void decodeFrameSet(const LoadedAnimation& loaded, const LoadedFrameSet& frameSet,
                    const std::vector<KindLayout>& layouts, Animation& animation) {
  const float period = 1.0f / loaded.sampleFrequency;
  const float startTime = static_cast<float>(frameSet.startFrame) * period;
  for (const KindLayout& layout : layouts) {
    StoredValues values = initialValues(frameSet, layout);
    for (size_t c = 0; c < layout.animatedChannels.size(); ++c) {
      appendKey(checkedKeysOf(animation, layout.kind, layout.animatedChannels[c]), startTime, values, specFor(layout, 1 + c),
                TYPE_ERRORS[static_cast<int>(layout.kind)].initial);
    }
  }

  // One key bit stream for all kinds: per channel, one bit per intra frame.
  BitReader keyBits(frameSet.intraKeyBits);
  for (const KindLayout& layout : layouts) {
    StoredValues values = intraValues(frameSet, layout);
    for (size_t c = 0; c < layout.animatedChannels.size(); ++c) {
      std::vector<AnimationKey>& keys = checkedKeysOf(animation, layout.kind, layout.animatedChannels[c]);
      const PackingSpec* spec = specFor(layout, 1 + c);
      // Past the end of the stream every bit reads as 0: no more keys.
      for (uint32_t j = 0; j < frameSet.numIntraFrames && !keyBits.exhausted(1); ++j) {
        if (keyBits.readBits(1) == 0) continue;
        const float time = static_cast<float>(frameSet.startFrame + j + 1) * period;
        appendKey(keys, time, values, spec, TYPE_ERRORS[static_cast<int>(layout.kind)].intra);
      }
    }
  }
}

// A key followed by another less than a hundredth of a period later holds its value.
void markHolds(std::vector<AnimationKey>& keys, float threshold) {
  for (size_t k = 1; k < keys.size(); ++k) {
    if (std::fabs(keys[k].time - keys[k - 1].time) < threshold) keys[k - 1].flags |= KEY_FLAG_HOLD;
  }
}

}  // namespace

void decodeAnimation(const LoadedAnimation& loaded, const Skeleton& skeleton, Animation& animation) {
  animation.startTime = 0;
  animation.endTime = loaded.duration;
  animation.samplePeriod = 1.0f / loaded.sampleFrequency;
  animation.numFrames = loaded.numFrames;
  animation.hasLocomotionDelta = loaded.hasLocomotionDelta;
  for (int k = 0; k < 4; ++k) {
    animation.locomotionDeltaRotation[k] = loaded.locomotionDeltaRotation[k];
    animation.locomotionDeltaTranslation[k] = loaded.locomotionDeltaTranslation[k];
  }

  animation.jointAnimations.assign(skeleton.numJoints, JointAnimation{});
  for (uint32_t j = 0; j < skeleton.numJoints; ++j) {
    JointAnimation& joint = animation.jointAnimations[j];
    joint.jointNameHash = j < skeleton.jointNameHashes.size() ? skeleton.jointNameHashes[j] : 0;
    joint.weight = 1;
  }
  animation.userChannelAnimations.assign(skeleton.userChannels.size(), UserChannelAnimation{});
  for (size_t u = 0; u < skeleton.userChannels.size(); ++u) {
    animation.userChannelAnimations[u].channelNameHash = skeleton.userChannels[u].channelNameHash;
    animation.userChannelAnimations[u].weight = 1;
  }

  if (loaded.hasPartialWeights) {
    for (size_t j = 0; j < loaded.numJoints && j < loaded.jointWeights.size() && j < animation.jointAnimations.size(); ++j)
      animation.jointAnimations[j].weight = static_cast<float>(loaded.jointWeights[j]) / 255.0f;
    for (size_t u = 0; u < loaded.numUserChannels && u < loaded.userChannelWeights.size() &&
                       u < animation.userChannelAnimations.size();
         ++u)
      animation.userChannelAnimations[u].weight = static_cast<float>(loaded.userChannelWeights[u]) / 255.0f;
  }

  const std::vector<KindLayout> layouts = layoutsOf(loaded);
  for (const KindLayout& layout : layouts) {
    StoredValues values = constantValues(loaded, layout);
    for (uint16_t channel : layout.constantChannels) {
      appendKey(checkedKeysOf(animation, layout.kind, channel), 0.0f, values, specFor(layout, 0),
                TYPE_ERRORS[static_cast<int>(layout.kind)].constant);
    }
  }

  for (const LoadedFrameSet& frameSet : loaded.frameSets) decodeFrameSet(loaded, frameSet, layouts, animation);

  const float threshold = animation.samplePeriod / 100.0f;
  for (JointAnimation& joint : animation.jointAnimations) {
    markHolds(joint.rotationKeys, threshold);
    markHolds(joint.translationKeys, threshold);
    markHolds(joint.scaleKeys, threshold);
  }
  for (UserChannelAnimation& channel : animation.userChannelAnimations) markHolds(channel.keys, threshold);
}

}  // namespace Zent::Tools
