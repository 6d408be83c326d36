// Decoding a stored animation image into key lists: constant keys first, then
// per frame set the initial keys and the intra keys, then hold detection.
#include <cmath>
#include <cstring>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/track_access.h"
#include "libzentanimtool/reader/animation_reader.h"
#include "libzentanimtool/reader/invalid_animation.h"

namespace Zent::Tools {
namespace {

// The error identifiers of unsupported compression types, per kind.
struct TypeErrors {
  const char* constant;
  const char* initial;
  const char* intra;
};
// Rows follow the order in which PerKind stores the kinds, so a new kind needs its row in the
// matching place.
constexpr PerKind<TypeErrors> TYPE_ERRORS = {{{
    {"libzentanimtool_animation(2174)", "libzentanimtool_animation(2282)", "libzentanimtool_animation(2392)"},
    {"libzentanimtool_animation(2198)", "libzentanimtool_animation(2307)", "libzentanimtool_animation(2423)"},
    {"libzentanimtool_animation(2222)", "libzentanimtool_animation(2332)", "libzentanimtool_animation(2454)"},
    {"libzentanimtool_animation(2246)", "libzentanimtool_animation(2357)", "libzentanimtool_animation(2485)"},
}}};

// Smallest-3 stores quaternions, so it is accepted for rotations only; the two other types are
// valid for each kind.
bool isKnownType(TrackKind kind, uint32_t type) {
  return type == COMPRESSION_TYPE_NONE || type == COMPRESSION_TYPE_BITPACKED ||
         (kind == TrackKind::Rotation && type == COMPRESSION_TYPE_SMALLEST_3);
}

// One stored value sequence of one kind (a constant section, or a frame set's
// initial or intra values), taken value by value. Only the member of the
// kind's compression type is used; an unsupported type raises its
// identifier when a value is wanted.
class ValueCursor {
 public:
  ValueCursor(TrackKind kind, uint32_t type, const StoredValues& values)
      : kind_(kind), type_(type), values_(values), bits_(values.bits) {}

  // Each call consumes one value and fills all four components. The spec is read only for
  // bit-packed data, so specFor can give null for the other types.
  void take(const PackingSpec* spec, float value[4], const char* unsupportedTypeError) {
    if (!isKnownType(kind_, type_)) raiseError(unsupportedTypeError);
    if (type_ == COMPRESSION_TYPE_BITPACKED) {
      // The full width of the value is checked before reading, so a value cut off at the end is
      // rejected instead of read in part.
      if (bits_.exhausted(valueWidth(kind_, *spec))) exhaustedError();
      for (int k = 0; k < 4; ++k) value[k] = 0;
      readPacked(bits_, kind_, *spec, value);
      if (kind_ == TrackKind::Translation || kind_ == TrackKind::Scale) value[3] = 1;
    } else if (type_ == COMPRESSION_TYPE_SMALLEST_3) {
      if (next_ >= values_.smallest3.size()) exhaustedError();
      decodeSmallest3(values_.smallest3[next_++], value);
    } else if (kind_ == TrackKind::User) {
      if (next_ >= values_.userRaw.size()) exhaustedError();
      float v;
      std::memcpy(&v, &values_.userRaw[next_++], 4);
      // A user channel has one number, repeated in all four components: 0.5 becomes 0.5, 0.5, 0.5,
      // 0.5.
      for (int k = 0; k < 4; ++k) value[k] = v;
    } else {
      if (next_ >= values_.raw.size()) exhaustedError();
      const Raw4& stored = values_.raw[next_++];
      for (int k = 0; k < 4; ++k) value[k] = stored[k];
    }
  }

 private:
  [[noreturn]] void exhaustedError() const {
    rejectAnimation(INCONSISTENT_ANIMATION, "more %s keys than stored %s values", KIND_NAMES[kind_], KIND_NAMES[kind_]);
  }

  TrackKind kind_;
  uint32_t type_;
  const StoredValues& values_;
  BitReader bits_;
  size_t next_ = 0;
};

// The spec of bit-packed values (entry 0: constants, 1 + c: animated channel c).
const PackingSpec* specFor(const LoadedAnimation& loaded, TrackKind kind, uint32_t type, size_t entry) {
  if (type != COMPRESSION_TYPE_BITPACKED) return nullptr;
  const std::vector<PackingSpec>& specs = loaded.specs[kind];
  if (entry >= specs.size())
    rejectAnimation(INCONSISTENT_ANIMATION, "no packing spec %zu for %s channels", entry, KIND_NAMES[kind]);
  return &specs[entry];
}

// The key list a table entry names; an entry beyond the tracks is damage.
std::vector<AnimationKey>& checkedKeysOf(Animation& animation, TrackKind kind, uint16_t channel) {
  const size_t count = channelCount(animation, kind);
  if (channel >= count)
    rejectAnimation(INCONSISTENT_ANIMATION, "a %s table names channel %u of %zu", KIND_NAMES[kind], channel, count);
  return keysOf(animation, kind, channel);
}

// The key is added only after its value was read, so a failing read leaves the list as it was.
void appendKey(std::vector<AnimationKey>& keys, float time, ValueCursor& values, const PackingSpec* spec,
               const char* unsupportedTypeError) {
  AnimationKey key;
  key.time = time;
  values.take(spec, key.value, unsupportedTypeError);
  keys.push_back(key);
}

// Goes through the set twice: first one key per animated channel at the start frame, then the
// flagged frames after it, so each channel gets the set's keys in time order. Values of a kind are
// stored channel after channel, so the loops must visit channels in table order or each cursor
// would hand out the wrong values.
void decodeFrameSet(const LoadedAnimation& loaded, const LoadedFrameSet& frameSet, const PerKind<uint32_t>& types,
                    Animation& animation) {
  const float period = 1.0f / loaded.sampleFrequency;
  // At 30 Hz a set starting at frame 45 begins at 45 / 30 = 1.5 s.
  const float startTime = static_cast<float>(frameSet.startFrame) * period;
  for (TrackKind kind : TRACK_KINDS) {
    ValueCursor values(kind, types[kind], frameSet.initialValues[kind]);
    const std::vector<uint16_t>& channels = loaded.animatedChannels[kind];
    for (size_t c = 0; c < channels.size(); ++c) {
      appendKey(checkedKeysOf(animation, kind, channels[c]), startTime, values,
                specFor(loaded, kind, types[kind], 1 + c), TYPE_ERRORS[kind].initial);
    }
  }

  // One key bit stream for all kinds: per channel, one bit per intra frame.
  BitReader keyBits(frameSet.intraKeyBits);
  // The key bit reader lives outside this loop because the stream runs on from one kind to the
  // next, while each kind has its own value cursor.
  for (TrackKind kind : TRACK_KINDS) {
    ValueCursor values(kind, types[kind], frameSet.intraValues[kind]);
    const std::vector<uint16_t>& channels = loaded.animatedChannels[kind];
    for (size_t c = 0; c < channels.size(); ++c) {
      std::vector<AnimationKey>& keys = checkedKeysOf(animation, kind, channels[c]);
      const PackingSpec* spec = specFor(loaded, kind, types[kind], 1 + c);
      // Past the end of the stream every bit reads as 0: no more keys.
      for (uint32_t j = 0; j < frameSet.numIntraFrames && !keyBits.exhausted(1); ++j) {
        // A clear bit uses up a key bit but no stored value. With start frame 16 and bits 0, 1, 1
        // the keys land on frames 18 and 19, since bit j stands for frame startFrame + j + 1.
        if (keyBits.readBits(1) == 0) continue;
        const float time = static_cast<float>(frameSet.startFrame + j + 1) * period;
        appendKey(keys, time, values, spec, TYPE_ERRORS[kind].intra);
      }
    }
  }
}

// A key followed by another less than a hundredth of a period later holds its value.
void markHolds(std::vector<AnimationKey>& keys, float threshold) {
  // Flags the earlier key of a close pair, so the last key is never marked. At 30 Hz the threshold
  // is about 0.00033 s: keys at 0.5 and 0.5 mark the first, keys at 0.5 and 0.533 do not.
  for (size_t k = 1; k < keys.size(); ++k) {
    if (std::fabs(keys[k].time - keys[k - 1].time) < threshold) keys[k - 1].flags |= KEY_FLAG_HOLD;
  }
}

}  // namespace

// Builds the empty tracks first, because channel numbers in the stored tables are checked against
// their count. It divides by sampleFrequency, which must not be 0.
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

  // Weights are stored as bytes: 255 gives 1 and 51 gives 0.2. The bounds stop at the shortest
  // list, and tracks beyond it keep the weight of 1 set above.
  if (loaded.hasPartialWeights) {
    for (size_t j = 0; j < loaded.numJoints && j < loaded.jointWeights.size() && j < animation.jointAnimations.size(); ++j)
      animation.jointAnimations[j].weight = static_cast<float>(loaded.jointWeights[j]) / 255.0f;
    for (size_t u = 0; u < loaded.numUserChannels && u < loaded.userChannelWeights.size() &&
                       u < animation.userChannelAnimations.size();
         ++u)
      animation.userChannelAnimations[u].weight = static_cast<float>(loaded.userChannelWeights[u]) / 255.0f;
  }

  const PerKind<uint32_t> types = loaded.compression.compressionTypes;
  for (TrackKind kind : TRACK_KINDS) {
    ValueCursor values(kind, types[kind], loaded.constantValues[kind]);
    // The constant channels of a kind share packing spec 0 and get a single key at time 0.
    for (uint16_t channel : loaded.constantChannels[kind]) {
      appendKey(checkedKeysOf(animation, kind, channel), 0.0f, values, specFor(loaded, kind, types[kind], 0),
                TYPE_ERRORS[kind].constant);
    }
  }

  for (const LoadedFrameSet& frameSet : loaded.frameSets) decodeFrameSet(loaded, frameSet, types, animation);

  // Holds are found last, on the finished lists, because close pairs can form between keys of
  // neighbouring frame sets.
  const float threshold = animation.samplePeriod / 100.0f;
  for (TrackKind kind : TRACK_KINDS) {
    for (size_t channel = 0; channel < channelCount(animation, kind); ++channel)
      markHolds(keysOf(animation, kind, channel), threshold);
  }
}

}  // namespace Zent::Tools
