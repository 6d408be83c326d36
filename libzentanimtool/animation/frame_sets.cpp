// Frame sets: the animated channels are cut into runs of frames, each of which
// must fit the runtime's evaluation buffer together with the header data the
// runtime keeps beside it.
#include "libzentanimtool/animation/frame_sets.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/encoding/track_access.h"

namespace Zent::Tools {

namespace {

constexpr uint32_t HARDWARE_MAX_EVAL_BUFFER_SIZE = 65535;
constexpr uint32_t NO_EVAL_BUFFER_LIMIT = 4294967295u;
constexpr uint32_t MAX_REGULAR_INTRA_FRAMES = 128;  // a trailing frame may follow
bool isBitPacked(TrackKind kind, const CompressionInfo& info) {
  return info.compressionTypes[kind] == COMPRESSION_TYPE_BITPACKED;
}

// The size formula counts all nine bit counts of a spec.
uint32_t specBits(const PackingSpec& spec) {
  return spec.components[0].width() + spec.components[1].width() + spec.components[2].width();
}

uint32_t unpackedWidth(TrackKind kind, const CompressionInfo& info) {
  switch (kind) {
    case TrackKind::Rotation:
      return info.compressionTypes[TrackKind::Rotation] == COMPRESSION_TYPE_SMALLEST_3 ? 48 : 128;
    case TrackKind::User: return 32;
    default: return 96;
  }
}

uint32_t constantWidth(TrackKind kind, const CompressionInfo& info, const PackingSpecSet& specs) {
  if (!isBitPacked(kind, info)) return unpackedWidth(kind, info);
  return specBits(specs.constantSpecs[kind]);
}

uint32_t animatedWidth(TrackKind kind, size_t index, const CompressionInfo& info, const PackingSpecSet& specs) {
  if (!isBitPacked(kind, info)) return unpackedWidth(kind, info);
  const std::vector<PackingSpec>& list = specs.channelSpecs[kind];
  return specBits(index < list.size() ? list[index] : startingPackingSpec(kind));
}

// User channels keep component 0 only.
Value4 toValue4(const float value[4], TrackKind kind) {
  if (kind == TrackKind::User) return {value[0], 0, 0, 0};
  return {value[0], value[1], value[2], value[3]};
}

// Everything the evaluation buffer size depends on. The value counts enter
// only through valueBits, so a frame set under construction can keep its size
// terms up to date one value at a time.
struct SizeTerms {
  ChannelCounts counts;
  PerKind<bool> bitPacked;
  bool hasLocomotionDelta = false;
  PerKind<uint64_t> constantBits;       // constant channels x constant width
  PerKind<uint64_t> animatedWidthBits;  // sum of the animated channels' widths
  PerKind<uint64_t> valueBits;          // sum over animated channels of values x width
  uint64_t numIntraFrames = 0;
  uint64_t held = 0;
};

uint64_t bitsToBytes(uint64_t bits) { return (bits + 7) / 8; }
uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint64_t evalBufferSize(const SizeTerms& terms) {
  const ChannelCounts& counts = terms.counts;
  PerKind<uint64_t> cb, aw, k;
  uint64_t numAnimated = 0;
  for (TrackKind x : TRACK_KINDS) {
    cb[x] = bitsToBytes(terms.constantBits[x]);
    aw[x] = bitsToBytes(terms.animatedWidthBits[x]);
    k[x] = bitsToBytes(terms.valueBits[x] + terms.held * terms.animatedWidthBits[x]);
    numAnimated += counts.animated[x];
  }
  const uint64_t b = bitsToBytes(numAnimated * (terms.numIntraFrames + terms.held));
  uint64_t t = 0;
  for (TrackKind x : TRACK_KINDS) t += roundUp(counts.constant[x], x == TrackKind::Rotation ? 8 : 4);
  for (TrackKind x : TRACK_KINDS) t += roundUp(counts.animated[x], 4);
  constexpr TrackKind R = TrackKind::Rotation, T = TrackKind::Translation, S = TrackKind::Scale, U = TrackKind::User;

  uint64_t p = roundUp((terms.hasLocomotionDelta ? 128 : 96) + 2 * t, 16);
  p = roundUp(p + cb[R], 16);
  p = roundUp(p + cb[T], 16);
  p = roundUp(p + cb[S], 16);
  p = roundUp(p + cb[U], 4);
  for (TrackKind x : TRACK_KINDS) {
    if (terms.bitPacked[x]) p += 4 * (uint64_t{counts.animated[x]} + 1);
  }
  p = roundUp(p, 16);
  p = roundUp(p + 144 + aw[R] + aw[T] + aw[S], 4);
  p = roundUp(p + b + k[R] + k[T] + k[S] + aw[U], 4);
  p = roundUp(p + k[U], 16);
  p = roundUp(p + 16 + aw[R] + aw[T] + aw[S], 4);
  return roundUp(p + aw[U], 16);
}

uint32_t clampedSize(uint64_t size) { return static_cast<uint32_t>(std::min<uint64_t>(size, NO_EVAL_BUFFER_LIMIT)); }

// The terms that do not depend on a frame set's contents.
SizeTerms fixedSizeTerms(const Animation& animation, const ChannelCounts& counts, const CompressionInfo& info,
                         const PackingSpecSet& specs) {
  SizeTerms terms;
  terms.counts = counts;
  terms.hasLocomotionDelta = animation.hasLocomotionDelta;
  for (TrackKind kind : TRACK_KINDS) {
    terms.bitPacked[kind] = isBitPacked(kind, info);
    terms.constantBits[kind] = uint64_t{counts.constant[kind]} * constantWidth(kind, info, specs);
    for (size_t i = 0; i < channelCount(animation, kind); ++i) {
      if (keysOf(animation, kind, i).size() > 1) terms.animatedWidthBits[kind] += animatedWidth(kind, i, info, specs);
    }
  }
  return terms;
}

// Key lookup. The cursor of a channel is the index of its next unconsumed key.
struct ChannelTrack {
  TrackKind kind;
  uint32_t index;
  const std::vector<AnimationKey>* keys;
  uint32_t width;
  size_t cursor = 0;
};

bool keyedAt(const std::vector<AnimationKey>& keys, size_t cursor, float time, float halfPeriod) {
  return cursor < keys.size() && std::fabs(keys[cursor].time - time) < halfPeriod;
}

// Moves a cursor past the keys that lie at or before time - halfPeriod without
// being keyed at time: they sit between two earlier frames, no frame can take
// them, and a cursor left on one would extrapolate every later frame from it.
// Passed over, such a key serves as the key before the cursor.
size_t cursorAt(const std::vector<AnimationKey>& keys, size_t cursor, float time, float halfPeriod) {
  const float passed = time - halfPeriod;
  while (cursor < keys.size() && keys[cursor].time <= passed && !keyedAt(keys, cursor, time, halfPeriod)) ++cursor;
  return cursor;
}

// The value between the key before the cursor and the key at it, for a
// cursor that is not keyed at time. Before the first key a channel holds the
// first key and after the last key (only the trailing frame of a frame set
// starting at the last frame looks there) it holds the last key. A zero-length
// segment gives its later key, and the parameter never leaves [0, 1].
void valueBetween(const std::vector<AnimationKey>& keys, size_t cursor, float time, TrackKind kind, float out[4]) {
  if (cursor == 0 || cursor >= keys.size()) {
    const AnimationKey& nearest = cursor == 0 ? keys.front() : keys.back();
    std::copy(nearest.value, nearest.value + 4, out);
    return;
  }
  const AnimationKey& previous = keys[cursor - 1];
  const AnimationKey& next = keys[cursor];
  const float span = next.time - previous.time;
  if (!(span > 0.0f)) {
    std::copy(next.value, next.value + 4, out);
    return;
  }
  const float x = std::clamp((time - previous.time) / span, 0.0f, 1.0f);
  if (kind == TrackKind::Rotation) {
    interpolateRotation(previous, next, x, out);
  } else {
    interpolateLinear(previous, next, x, out);
  }
}

class FrameSetBuilder {
 public:
  FrameSetBuilder(const Animation& animation, const CompressionInfo& info, const PackingSpecSet& specs,
                  uint64_t memoryLimit)
      : animation_(animation),
        counts_(countChannels(animation)),
        terms_(fixedSizeTerms(animation, counts_, info, specs)),
        limit_(info.maxEvalBufferSize != 0 ? info.maxEvalBufferSize : NO_EVAL_BUFFER_LIMIT),
        maxEvalBufferSize_(info.maxEvalBufferSize),
        halfPeriod_(animation.samplePeriod * 0.5f),
        memoryLimit_(memoryLimit) {
    // Animated channels in frame-set order: each joint's rotation,
    // translation and scale, then the user channels.
    for (size_t j = 0; j < animation.jointAnimations.size(); ++j) {
      for (TrackKind kind : JOINT_TRACK_KINDS) addTrack(kind, j, info, specs);
    }
    for (size_t u = 0; u < animation.userChannelAnimations.size(); ++u) addTrack(TrackKind::User, u, info, specs);
  }

  std::vector<FrameSet> build() {
    std::vector<FrameSet> frameSets;
    const uint32_t numFrames = animation_.numFrames;
    uint32_t start = 0;
    for (;;) {
      FrameSet frameSet = initialPose(start);
      uint64_t size = evalBufferSize(termsFor(frameSet));
      if (size > limit_) reportInitialPoseTooLarge(size);

      const uint32_t next = start + 1;
      bool closed = false;
      while (!closed && frameSet.numIntraFrames < MAX_REGULAR_INTRA_FRAMES &&
             uint64_t{next} + frameSet.numIntraFrames + 1 < numFrames) {
        closed = !tryIntraFrame(frameSet, next + frameSet.numIntraFrames, size);
      }
      const uint32_t end = next + frameSet.numIntraFrames;
      if (holdsKeys(frameSet)) addTrailingFrame(frameSet, end, size);
      countMemory(frameSet);
      frameSets.push_back(std::move(frameSet));
      if (end >= numFrames) break;
      start = end;
    }
    return frameSets;
  }

 private:
  void addTrack(TrackKind kind, size_t index, const CompressionInfo& info, const PackingSpecSet& specs) {
    const std::vector<AnimationKey>& keys = keysOf(animation_, kind, index);
    if (keys.size() < 2) return;
    tracks_.push_back({kind, static_cast<uint32_t>(index), &keys, animatedWidth(kind, index, info, specs)});
  }

  float frameTime(uint32_t frame) const { return static_cast<float>(frame) * animation_.samplePeriod; }

  static bool holdsKeys(const FrameSet& frameSet) {
    for (const auto& held : frameSet.heldKeys) {
      if (!held.empty()) return true;
    }
    return false;
  }

  SizeTerms termsFor(const FrameSet& frameSet) const {
    SizeTerms terms = terms_;
    terms.numIntraFrames = frameSet.numIntraFrames;
    terms.held = holdsKeys(frameSet) ? 1 : 0;
    return terms;
  }

  // One channel per track, in the same order.
  FrameSet emptyFrameSet(uint32_t start) const {
    FrameSet frameSet;
    frameSet.startFrame = start;
    frameSet.channels.resize(tracks_.size());
    for (size_t i = 0; i < tracks_.size(); ++i) {
      frameSet.channels[i].kind = tracks_[i].kind;
      frameSet.channels[i].index = tracks_[i].index;
    }
    return frameSet;
  }

  void appendValue(FrameSet& frameSet, size_t track, const float value[4]) {
    frameSet.channels[track].values.push_back(toValue4(value, tracks_[track].kind));
    terms_.valueBits[tracks_[track].kind] += tracks_[track].width;
  }

  void removeLastValue(FrameSet& frameSet, size_t track) {
    frameSet.channels[track].values.pop_back();
    terms_.valueBits[tracks_[track].kind] -= tracks_[track].width;
  }

  FrameSet initialPose(uint32_t start) {
    FrameSet frameSet = emptyFrameSet(start);
    terms_.valueBits = {};
    const float time = frameTime(start);
    for (size_t i = 0; i < tracks_.size(); ++i) {
      ChannelTrack& track = tracks_[i];
      const std::vector<AnimationKey>& keys = *track.keys;
      const size_t cursor = cursorAt(keys, track.cursor, time, halfPeriod_);
      const AnimationKey* held = nullptr;
      float value[4];
      if (keyedAt(keys, cursor, time, halfPeriod_)) {
        std::copy(keys[cursor].value, keys[cursor].value + 4, value);
        held = &keys[cursor];
        track.cursor = cursor + 1;
      } else {
        valueBetween(keys, cursor, time, track.kind, value);
        if (cursor > 0) held = &keys[cursor - 1];
        track.cursor = cursor;
      }
      if (held != nullptr && (held->flags & KEY_FLAG_HOLD) != 0) {
        frameSet.heldKeys[track.kind][track.index] = *held;
      }
      frameSet.channels[i].initial = toValue4(value, track.kind);
    }
    return frameSet;
  }

  // Adds frame `frame` as an intra frame when the frame set stays within the
  // limit and no held channel meets a second key; otherwise leaves the frame
  // set, its held keys and the cursors exactly as they were and returns false.
  // This equals trying the frame on a copy of the whole frame set, without
  // the copy: the frame's values and bits are appended in place, the size
  // follows from the running value bits, and a failed trial is rolled back.
  bool tryIntraFrame(FrameSet& frameSet, uint32_t frame, uint64_t& size) {
    const float time = frameTime(frame);
    savedCursors_.clear();
    tookKey_.assign(tracks_.size(), 0);
    newlyHeld_.clear();
    bool heldTwice = false;
    for (size_t i = 0; i < tracks_.size(); ++i) {
      ChannelTrack& track = tracks_[i];
      const std::vector<AnimationKey>& keys = *track.keys;
      savedCursors_.push_back(track.cursor);
      track.cursor = cursorAt(keys, track.cursor, time, halfPeriod_);
      if (!keyedAt(keys, track.cursor, time, halfPeriod_)) continue;
      const AnimationKey& key = keys[track.cursor];
      ++track.cursor;
      tookKey_[i] = 1;
      appendValue(frameSet, i, key.value);
      auto& held = frameSet.heldKeys[track.kind];
      if (held.count(track.index) != 0) {
        heldTwice = true;
      } else if ((key.flags & KEY_FLAG_HOLD) != 0) {
        held.emplace(track.index, key);
        newlyHeld_.push_back(i);
      }
    }
    for (size_t i = 0; i < tracks_.size(); ++i) frameSet.channels[i].bits.push_back(tookKey_[i] != 0);
    ++frameSet.numIntraFrames;

    if (!heldTwice) {
      const uint64_t trialSize = evalBufferSize(termsFor(frameSet));
      if (trialSize <= limit_) {
        size = trialSize;
        return true;
      }
    }
    --frameSet.numIntraFrames;
    for (size_t i = 0; i < tracks_.size(); ++i) {
      frameSet.channels[i].bits.pop_back();
      if (tookKey_[i] != 0) removeLastValue(frameSet, i);
      tracks_[i].cursor = savedCursors_[i];
    }
    for (size_t i : newlyHeld_) frameSet.heldKeys[tracks_[i].kind].erase(tracks_[i].index);
    return false;
  }

  // Repeats the held values at frame `end`, the first frame of the next frame
  // set, so that a held key never runs into the next set. Cursors stay.
  void addTrailingFrame(FrameSet& frameSet, uint32_t end, uint64_t size) {
    const float time = frameTime(end);
    for (size_t i = 0; i < tracks_.size(); ++i) {
      const ChannelTrack& track = tracks_[i];
      const auto& held = frameSet.heldKeys[track.kind];
      const auto heldKey = held.find(track.index);
      const std::vector<AnimationKey>& keys = *track.keys;
      float value[4];
      if (heldKey != held.end()) {
        std::copy(heldKey->second.value, heldKey->second.value + 4, value);
      } else {
        // Past the last key (a frame set starting at the last frame) this
        // is the last key's value.
        const size_t cursor = cursorAt(keys, track.cursor, time, halfPeriod_);
        if (keyedAt(keys, cursor, time, halfPeriod_)) {
          std::copy(keys[cursor].value, keys[cursor].value + 4, value);
        } else {
          valueBetween(keys, cursor, time, track.kind, value);
        }
      }
      appendValue(frameSet, i, value);
      frameSet.channels[i].bits.push_back(true);
    }
    ++frameSet.numIntraFrames;

    SizeTerms terms = termsFor(frameSet);
    terms.held = 0;
    const uint64_t newSize = evalBufferSize(terms);
    if (newSize != size || newSize > limit_) {
      errorMessage("Failed to add trailing intra frames. VLU buffersizes: %8d (expected %8d, max %8d)\n",
                   static_cast<int>(clampedSize(newSize)), static_cast<int>(clampedSize(size)),
                   static_cast<int>(maxEvalBufferSize_));
      raiseError("libzentanimtool_animation(1284)");
    }
  }

  // Fails before a clip of very many frames and animated channels fills the
  // memory of the machine.
  void countMemory(const FrameSet& frameSet) {
    memoryUsed_ += sizeof(FrameSet) + frameSet.channels.size() * sizeof(FrameSetChannel);
    for (const FrameSetChannel& channel : frameSet.channels) {
      memoryUsed_ += channel.values.size() * sizeof(Value4) + channel.bits.size() / 8;
    }
    if (memoryUsed_ <= memoryLimit_) return;
    errorMessage("Error: the frame sets of this animation need more than %llu MiB of memory\n",
                 static_cast<unsigned long long>(memoryLimit_ >> 20));
    raiseError("libzentanimtool_animation(2874)");
  }

  [[noreturn]] void reportInitialPoseTooLarge(uint64_t size) const {
    errorMessage("\nMax evaluation buffer size (%d) must at least be large enough to store the initial pose (%d)\n",
                 static_cast<int>(limit_), static_cast<int>(clampedSize(size)));
    errorMessage("Num joints                           %8d\n", static_cast<int>(animation_.jointAnimations.size()));
    errorMessage("Num user channels                    %8d\n",
                 static_cast<int>(animation_.userChannelAnimations.size()));
    errorMessage("Num constant rotations               %8d\n", static_cast<int>(counts_.constant[TrackKind::Rotation]));
    errorMessage("Num constant translations            %8d\n", static_cast<int>(counts_.constant[TrackKind::Translation]));
    errorMessage("Num constant scales                  %8d\n", static_cast<int>(counts_.constant[TrackKind::Scale]));
    errorMessage("Num constant user channels           %8d\n", static_cast<int>(counts_.constant[TrackKind::User]));
    errorMessage("Num animated rotations               %8d\n", static_cast<int>(counts_.animated[TrackKind::Rotation]));
    errorMessage("Num animated translations            %8d\n", static_cast<int>(counts_.animated[TrackKind::Translation]));
    errorMessage("Num animated scales                  %8d\n", static_cast<int>(counts_.animated[TrackKind::Scale]));
    errorMessage("Num animated user channels           %8d\n", static_cast<int>(counts_.animated[TrackKind::User]));
    raiseError("libzentanimtool_animation(1037)");
  }

  const Animation& animation_;
  ChannelCounts counts_;
  SizeTerms terms_;  // valueBits follow the frame set under construction
  uint32_t limit_;
  uint32_t maxEvalBufferSize_;
  float halfPeriod_;
  uint64_t memoryLimit_;
  uint64_t memoryUsed_ = 0;  // by the frame sets built so far, roughly
  std::vector<ChannelTrack> tracks_;
  // Scratch of one trial, kept to avoid reallocating per frame.
  std::vector<size_t> savedCursors_;
  std::vector<uint8_t> tookKey_;
  std::vector<size_t> newlyHeld_;
};

}  // namespace

ChannelCounts countChannels(const Animation& animation) {
  ChannelCounts counts;
  for (TrackKind kind : TRACK_KINDS) {
    for (size_t i = 0; i < channelCount(animation, kind); ++i) {
      const size_t numKeys = keysOf(animation, kind, i).size();
      if (numKeys == 1) ++counts.constant[kind];
      if (numKeys > 1) ++counts.animated[kind];
    }
  }
  return counts;
}

std::vector<FrameSet> buildFrameSets(const Animation& animation, const CompressionInfo& info,
                                     const PackingSpecSet& specs, uint64_t memoryLimit) {
  if (info.maxEvalBufferSize > HARDWARE_MAX_EVAL_BUFFER_SIZE) {
    errorMessage("Maximum evaluation buffer size (%d) exceeded hardware maximum (%d)\n",
                 static_cast<int>(info.maxEvalBufferSize), static_cast<int>(HARDWARE_MAX_EVAL_BUFFER_SIZE));
    raiseError("libzentanimtool_animation(832)");
  }
  return FrameSetBuilder(animation, info, specs, memoryLimit).build();
}

uint32_t computeEvalBufferSize(const FrameSet& frameSet, uint32_t held, const ChannelCounts& counts,
                               const CompressionInfo& info, const PackingSpecSet& specs, bool hasLocomotionDelta,
                               const Animation& animation) {
  SizeTerms terms = fixedSizeTerms(animation, counts, info, specs);
  terms.hasLocomotionDelta = hasLocomotionDelta;
  terms.numIntraFrames = frameSet.numIntraFrames;
  terms.held = held;
  for (TrackKind kind : TRACK_KINDS) {
    for (size_t i = 0; i < channelCount(animation, kind); ++i) {
      if (keysOf(animation, kind, i).size() < 2) continue;
      const FrameSetChannel* channel = frameSet.find(kind, static_cast<uint32_t>(i));
      const size_t numValues = channel != nullptr ? channel->values.size() : 0;
      terms.valueBits[kind] += numValues * uint64_t{animatedWidth(kind, i, info, specs)};
    }
  }
  return clampedSize(evalBufferSize(terms));
}

const FrameSetChannel* FrameSet::find(TrackKind kind, uint32_t index) const {
  // Joints come first, by joint and then kind; user channels follow.
  const auto rank = [](TrackKind k, uint32_t i) {
    return k == TrackKind::User ? std::tuple(1u, i, 0u) : std::tuple(0u, i, static_cast<uint32_t>(k));
  };
  const auto wanted = rank(kind, index);
  const auto found = std::lower_bound(channels.begin(), channels.end(), wanted,
                                      [&](const FrameSetChannel& c, const auto& r) { return rank(c.kind, c.index) < r; });
  if (found == channels.end() || found->kind != kind || found->index != index) return nullptr;
  return &*found;
}

}  // namespace Zent::Tools
