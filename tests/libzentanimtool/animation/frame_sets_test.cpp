// Frame sets: how frames are cut into sets, the values and bits each set
// holds, the evaluation buffer size and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "libzentanimtool/animation/frame_sets.h"
#include "libzentanimtool/encoding/key_math.h"
#include "support/frame_set_channels.h"
#include "support/test_support.h"
#include "support/animation_scene.h"

using namespace Zent::Tools;

namespace {

constexpr float PERIOD = ZentTest::CLIP_PERIOD;
using ZentTest::key;

// numFrames frames; the order of the arguments is that of the cases below.
Animation makeAnimation(uint32_t numFrames, size_t numJoints, size_t numUserChannels = 0, float period = PERIOD) {
  return ZentTest::clipAnimation(numJoints, numUserChannels, numFrames, period);
}

// A translation key at every frame whose x is the frame number.
std::vector<AnimationKey> rampKeys(uint32_t numFrames, float period = PERIOD) {
  // Making x equal to the frame number lets a test tell from a stored value which frame it came
  // from.
  std::vector<AnimationKey> keys;
  for (uint32_t f = 0; f < numFrames; ++f) keys.push_back(key(static_cast<float>(f) * period, static_cast<float>(f)));
  return keys;
}

// A rotation about z at every frame, a little further each frame.
std::vector<AnimationKey> turningKeys(uint32_t numFrames) {
  std::vector<AnimationKey> keys;
  for (uint32_t f = 0; f < numFrames; ++f) {
    // Half of the turning angle, so the joint turns by 0.02 radians per frame and each quaternion
    // has unit length.
    const float half = 0.01f * static_cast<float>(f);
    keys.push_back(key(static_cast<float>(f) * PERIOD, 0, 0, std::sin(half), std::cos(half)));
  }
  return keys;
}

std::vector<uint32_t> startFrames(const std::vector<FrameSet>& frameSets) {
  std::vector<uint32_t> starts;
  for (const FrameSet& frameSet : frameSets) starts.push_back(frameSet.startFrame);
  return starts;
}

std::vector<uint32_t> intraFrameCounts(const std::vector<FrameSet>& frameSets) {
  std::vector<uint32_t> counts;
  for (const FrameSet& frameSet : frameSets) counts.push_back(frameSet.numIntraFrames);
  return counts;
}

// A channel the frame set must have.
const FrameSetChannel& channelAt(const FrameSet& set, TrackKind kind, uint32_t index) {
  // find gives null for a channel the set lacks. Throwing here makes the test fail with a message
  // instead of reading through a null pointer.
  const FrameSetChannel* channel = set.find(kind, index);
  if (channel == nullptr) throw std::runtime_error("frame set without the channel");
  return *channel;
}

std::vector<float> xs(const std::vector<Value4>& values) {
  std::vector<float> result;
  for (const Value4& value : values) result.push_back(value[0]);
  return result;
}

// The building as first written down: each intra frame is tried on a full
// copy of the frame set, its size recomputed from scratch, and keys are
// looked up without passing over keys between frames (the documents used
// with it have every key on a frame).
std::vector<FrameSet> referenceFrameSets(const Animation& animation, const CompressionInfo& info,
                                         const PackingSpecSet& specs) {
  // Works as a slow second opinion for buildFrameSets. Every set starts with its initial pose,
  // grows one frame at a time while the size limit allows it, and gets a trailing frame if a key
  // in it holds. The next set starts at the first frame the previous one did not take.
  const ChannelCounts counts = countChannels(animation);
  // A limit of zero means no limit, written here as the largest 32-bit value.
  const uint32_t limit = info.maxEvalBufferSize != 0 ? info.maxEvalBufferSize : 4294967295u;
  const float period = animation.samplePeriod;
  struct Channel {
    TrackKind kind;
    size_t index;
    const std::vector<AnimationKey>* keys;
  };
  std::vector<Channel> channels;
  for (size_t j = 0; j < animation.jointAnimations.size(); ++j) {
    const JointAnimation& joint = animation.jointAnimations[j];
    channels.push_back({TrackKind::Rotation, j, &joint.rotationKeys});
    channels.push_back({TrackKind::Translation, j, &joint.translationKeys});
    channels.push_back({TrackKind::Scale, j, &joint.scaleKeys});
  }
  for (size_t u = 0; u < animation.userChannelAnimations.size(); ++u) {
    channels.push_back({TrackKind::User, u, &animation.userChannelAnimations[u].keys});
  }
  // For each channel, the index of the first key that no frame has taken yet. The cursors carry on
  // from one frame set to the next, so a key is used once as a frame's own key.
  std::vector<size_t> cursors(channels.size(), 0);
  // A key belongs to a frame if it is less than half a period away. For frame 3 a key at 3.4
  // periods counts, but one at exactly 3.5 does not.
  const auto keyed = [&](size_t c, size_t cursor, uint32_t frame) {
    const std::vector<AnimationKey>& keys = *channels[c].keys;
    return cursor < keys.size() && std::fabs(keys[cursor].time - static_cast<float>(frame) * period) < period * 0.5f;
  };
  // Blends the last key taken with the next one, so the cursor must lie past the first key and
  // before the end of the list. A key on frame 0 sees to the first condition.
  const auto interpolated = [&](size_t c, size_t cursor, uint32_t frame) {
    const AnimationKey& a = (*channels[c].keys)[cursor - 1];
    const AnimationKey& b = (*channels[c].keys)[cursor];
    const float x = (static_cast<float>(frame) * period - a.time) / (b.time - a.time);
    Value4 v;
    (channels[c].kind == TrackKind::Rotation ? interpolateRotation : interpolateLinear)(a, b, x, v.data());
    return v;
  };
  const auto heldAny = [](const FrameSet& set) {
    return !set.heldKeys[TrackKind::Rotation].empty() || !set.heldKeys[TrackKind::Translation].empty() || !set.heldKeys[TrackKind::Scale].empty() ||
           !set.heldKeys[TrackKind::User].empty();
  };
  const auto stored = [](FrameSet& set, const Channel& channel) -> FrameSetChannel& {
    return ZentTest::channelOf(set, channel.kind, static_cast<uint32_t>(channel.index));
  };
  const auto bits = [&](FrameSet& set, const Channel& channel) -> std::vector<bool>& {
    return stored(set, channel).bits;
  };
  // User channels keep x alone. Clearing the rest makes the exact comparison with the built frame
  // sets meaningful.
  const auto userValue = [](const Channel& channel, Value4 v) {
    return channel.kind == TrackKind::User ? Value4{v[0], 0, 0, 0} : v;
  };
  const auto append = [&](FrameSet& set, const Channel& channel, const Value4& v) {
    stored(set, channel).values.push_back(userValue(channel, v));
  };

  std::vector<FrameSet> result;
  uint32_t start = 0;
  for (;;) {
    FrameSet set;
    set.startFrame = start;
    for (size_t c = 0; c < channels.size(); ++c) {
      const std::vector<AnimationKey>& keys = *channels[c].keys;
      // A channel with fewer than two keys does not change over time, so it gets no place in the
      // frame set.
      if (keys.size() < 2) continue;
      Value4 v;
      const AnimationKey* held;
      // A key on the start frame becomes the initial value and is used up. Otherwise the value is
      // blended, and the key before it is remembered, since that one may still be holding.
      if (keyed(c, cursors[c], start)) {
        held = &keys[cursors[c]];
        std::copy(held->value, held->value + 4, v.begin());
        ++cursors[c];
      } else {
        v = interpolated(c, cursors[c], start);
        held = &keys[cursors[c] - 1];
      }
      if (held->flags & KEY_FLAG_HOLD) set.heldKeys[channels[c].kind][channels[c].index] = *held;
      stored(set, channels[c]).initial = userValue(channels[c], v);
    }
    // If a key already holds at the start, one more frame is counted, because the set will later
    // get its trailing frame and must still fit.
    uint32_t size = computeEvalBufferSize(set, heldAny(set) ? 1 : 0, counts, info, specs,
                                          animation.hasLocomotionDelta, animation);
    // The set can't be cut any smaller than its initial pose, so there is no way to continue.
    if (size > limit) throw std::runtime_error("initial pose");
    const uint32_t next = start + 1;
    bool closed = false;
    // A set takes at most 128 frames after its start and stops short of the last frame, which
    // therefore starts a set of its own.
    while (!closed && set.numIntraFrames < 128 && next + set.numIntraFrames < animation.numFrames - 1) {
      // The frame is added to copies of the set and the cursors. If it closes the set or goes over
      // the limit, the copies are dropped and the keys it took are free for the next set.
      FrameSet trial = set;
      std::vector<size_t> trialCursors = cursors;
      const uint32_t f = next + set.numIntraFrames;
      for (size_t c = 0; c < channels.size(); ++c) {
        const std::vector<AnimationKey>& keys = *channels[c].keys;
        if (keys.size() > 1 && keyed(c, trialCursors[c], f)) {
          const AnimationKey& key = keys[trialCursors[c]++];
          append(trial, channels[c], {key.value[0], key.value[1], key.value[2], key.value[3]});
          bits(trial, channels[c]).push_back(true);
          // A key on a channel that is already holding ends the hold, and that must happen at the
          // start of a new set. So the frame is refused, and the set ends just before it.
          auto& held = trial.heldKeys[channels[c].kind];
          if (held.count(channels[c].index)) {
            closed = true;
          } else if (key.flags & KEY_FLAG_HOLD) {
            held[channels[c].index] = key;
          }
        } else if (keys.size() > 1) {
          // A false bit says that the channel has no key on this frame, and no value is stored for
          // it.
          bits(trial, channels[c]).push_back(false);
        }
      }
      ++trial.numIntraFrames;
      if (!closed) {
        // A key that started to hold on this very frame counts too: the trailing frame it brings
        // is part of the size that must fit.
        const uint32_t trialSize = computeEvalBufferSize(trial, heldAny(trial) ? 1 : 0, counts, info, specs,
                                                         animation.hasLocomotionDelta, animation);
        if (trialSize <= limit) {
          set = trial;
          cursors = trialCursors;
          size = trialSize;
        } else {
          closed = true;
        }
      }
    }
    // Worked out before the trailing frame is added. That frame repeats the time at which the next
    // set starts, so it must not move the start along.
    const uint32_t end = next + set.numIntraFrames;
    // The trailing frame gives each animated channel a value at the frame where the next set
    // starts. A holding channel repeats its held key, while the others take their key there or a
    // blended value. The cursors stay put, so the next set can use the same keys.
    if (heldAny(set)) {
      for (size_t c = 0; c < channels.size(); ++c) {
        const std::vector<AnimationKey>& keys = *channels[c].keys;
        if (keys.size() < 2) continue;
        const auto& held = set.heldKeys[channels[c].kind];
        Value4 v;
        if (held.count(channels[c].index)) {
          const AnimationKey& key = held.at(channels[c].index);
          std::copy(key.value, key.value + 4, v.begin());
        } else if (keyed(c, cursors[c], end)) {
          std::copy(keys[cursors[c]].value, keys[cursors[c]].value + 4, v.begin());
        } else {
          v = interpolated(c, cursors[c], end);
        }
        append(set, channels[c], v);
        bits(set, channels[c]).push_back(true);
      }
      ++set.numIntraFrames;
    }
    result.push_back(set);
    // The set that starts at the last frame ends at numFrames, which stops the loop.
    if (end >= animation.numFrames) break;
    start = end;
  }
  return result;
}

// Compares values exactly and channels by position, so both builders must list the channels in the
// same order. For the held keys only their number per kind is compared.
void expectSameFrameSets(const std::vector<FrameSet>& actual, const std::vector<FrameSet>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const FrameSet& a = actual[i];
    const FrameSet& e = expected[i];
    EXPECT_EQ(a.startFrame, e.startFrame) << i;
    EXPECT_EQ(a.numIntraFrames, e.numIntraFrames) << i;
    ASSERT_EQ(a.channels.size(), e.channels.size()) << i;
    for (size_t c = 0; c < a.channels.size(); ++c) {
      const FrameSetChannel& ac = a.channels[c];
      const FrameSetChannel& ec = e.channels[c];
      EXPECT_EQ(ac.kind, ec.kind) << i << " " << c;
      EXPECT_EQ(ac.index, ec.index) << i << " " << c;
      EXPECT_EQ(ac.initial, ec.initial) << i << " " << c;
      EXPECT_EQ(ac.values, ec.values) << i << " " << c;
      EXPECT_EQ(ac.bits, ec.bits) << i << " " << c;
    }
    for (TrackKind k : TRACK_KINDS) EXPECT_EQ(a.heldKeys[k].size(), e.heldKeys[k].size()) << i << " " << KIND_NAMES[k];
  }
}

}  // namespace

// With no size limit, a set covers its start and up to 128 more frames. For 300 frames that gives
// 0 to 128, 129 to 257 and 258 to 298, and frame 299 stands alone. This explains the 40 in the
// third set.
TEST(FrameSets, CutsUnlimitedAnimationsEvery129Frames) {
  struct Case {
    uint32_t numFrames;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> intraFrames;
  } cases[] = {
      {1, {0}, {0}},
      {2, {0, 1}, {0, 0}},
      {3, {0, 2}, {1, 0}},
      {300, {0, 129, 258, 299}, {128, 128, 40, 0}},
  };
  for (const Case& c : cases) {
    Animation animation = makeAnimation(c.numFrames, 2);
    // The other channels have no keys, so this is the one channel a frame set may contain.
    animation.jointAnimations[1].translationKeys = rampKeys(c.numFrames);
    const std::vector<FrameSet> frameSets = buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{});
    EXPECT_EQ(startFrames(frameSets), c.starts) << c.numFrames;
    EXPECT_EQ(intraFrameCounts(frameSets), c.intraFrames) << c.numFrames;
    for (const FrameSet& frameSet : frameSets) {
      if (c.numFrames == 1) {  // a single key is a constant channel
        EXPECT_TRUE(frameSet.channels.empty());
        continue;
      }
      // Every frame holds a key: the initial pose and one value per intra frame.
      const FrameSetChannel& joint = channelAt(frameSet, TrackKind::Translation, 1);
      EXPECT_EQ(joint.initial[0], static_cast<float>(frameSet.startFrame));
      std::vector<float> expectedValues;
      for (uint32_t f = 1; f <= frameSet.numIntraFrames; ++f) {
        expectedValues.push_back(static_cast<float>(frameSet.startFrame + f));
      }
      EXPECT_EQ(xs(joint.values), expectedValues);
      // One bit per frame after the start. The start itself has no bit, because its value is
      // stored as the initial one.
      EXPECT_EQ(joint.bits, std::vector<bool>(frameSet.numIntraFrames, true));
      // Only the animated channel is kept, with no bits for the others.
      EXPECT_EQ(frameSet.channels.size(), 1u);
      EXPECT_EQ(frameSet.find(TrackKind::Rotation, 1), nullptr);
      EXPECT_EQ(frameSet.find(TrackKind::Translation, 0), nullptr);
    }
  }
}

// Without animated channels there are no key bits or values, so the size can't depend on the
// number of frames in a set.
TEST(FrameSets, ConstantChannelsOnlyKeepEmptyListsAndAFixedSize) {
  Animation animation = makeAnimation(300, 2, 1);
  animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1)};
  animation.jointAnimations[1].translationKeys = {key(0, 3)};
  animation.userChannelAnimations[0].keys = {key(0, 0.5f, 0, 0, 0)};
  const CompressionInfo info = ZentTest::unlimitedBuffer();
  const PackingSpecSet specs;
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, info, specs);
  // The same cuts as for 300 animated frames: without a size limit or holding keys, the key
  // contents have no say in where a set ends.
  EXPECT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 129, 258, 299}));
  const ChannelCounts counts = countChannels(animation);
  EXPECT_EQ(counts.constant[TrackKind::Rotation] + counts.constant[TrackKind::Translation] + counts.constant[TrackKind::User], 3u);
  // The set of frame 299, which has no further frames. Sets with 128 frames must come out at the
  // same size.
  FrameSet empty = frameSets.back();
  const uint32_t emptySize = computeEvalBufferSize(empty, 0, counts, info, specs, false, animation);
  for (const FrameSet& frameSet : frameSets) {
    EXPECT_EQ(computeEvalBufferSize(frameSet, 0, counts, info, specs, false, animation), emptySize);
    EXPECT_TRUE(frameSet.channels.empty());
  }
}

namespace {

// The runtime's evaluation buffer, laid out region by region from its
// description: counts, constant values, packing specs, the animated
// channels' initial values, the key bits and key values, the interpolation
// state. Written independently of computeEvalBufferSize so that the two can
// disagree.
struct KindLayout {
  uint32_t constants = 0;
  uint32_t constantWidth = 0;               // bits of one constant value
  std::vector<uint32_t> animatedWidths;     // bits of one value, per animated channel
  std::vector<uint32_t> animatedValues;     // values in the frame set, per animated channel
  bool bitpacked = false;
};

// Rounds up to the next multiple, as in 134 to 144 for an alignment of 16. A value that is already
// a multiple stays as it is.
uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
// A started byte counts in full: 48 bits take 6 bytes, 49 take 7.
uint32_t bitsToBytes(uint32_t bits) { return (bits + 7) / 8; }

// The four kinds come in the order rotation, translation, scale, user. The value of held is 0 or 1
// and stands for the trailing frame, which adds one key to each animated channel and one round of
// key bits.
uint32_t runtimeBufferSize(const KindLayout (&kinds)[4], uint32_t intraFrames, uint32_t held, bool locomotion) {
  uint32_t animatedWidth[4], keyBytes[4], constantBytes[4], animatedChannels = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t widths = 0, keys = 0;
    for (size_t c = 0; c < kinds[k].animatedWidths.size(); ++c) {
      widths += kinds[k].animatedWidths[c];
      keys += (kinds[k].animatedValues[c] + held) * kinds[k].animatedWidths[c];
    }
    // Bits are summed over the channels of a kind before rounding. Two channels of 5 bits take 2
    // bytes for 10 bits, with no padding between them.
    animatedWidth[k] = bitsToBytes(widths);
    keyBytes[k] = bitsToBytes(keys);
    constantBytes[k] = bitsToBytes(kinds[k].constants * kinds[k].constantWidth);
    animatedChannels += static_cast<uint32_t>(kinds[k].animatedWidths.size());
  }
  // One bit per animated channel and frame, packed across the four kinds and rounded once.
  const uint32_t bitBytes = bitsToBytes(animatedChannels * (intraFrames + held));
  // Channel index tables: constant rotations in groups of 8, the rest in 4s.
  uint32_t tables = alignUp(kinds[0].constants, 8);
  for (int k = 1; k < 4; ++k) tables += alignUp(kinds[k].constants, 4);
  for (int k = 0; k < 4; ++k) tables += alignUp(static_cast<uint32_t>(kinds[k].animatedWidths.size()), 4);

  // The table entries take 2 bytes each. A locomotion delta makes the leading block 32 bytes
  // longer.
  uint32_t size = alignUp((locomotion ? 128 : 96) + 2 * tables, 16);
  // Constant rotations, translations and scales are each padded to 16 bytes, while the user
  // constants that follow are padded to 4.
  for (int k = 0; k < 3; ++k) size = alignUp(size + constantBytes[k], 16);
  size = alignUp(size + constantBytes[3], 4);
  // A bit-packed kind has one 4-byte word per animated channel and one shared by its constants.
  // Kinds in other encodings add nothing here.
  for (int k = 0; k < 4; ++k)
    if (kinds[k].bitpacked) size += 4 * (static_cast<uint32_t>(kinds[k].animatedWidths.size()) + 1);
  size = alignUp(size, 16);
  size = alignUp(size + 144 + animatedWidth[0] + animatedWidth[1] + animatedWidth[2], 4);
  // The initial values of the user channels follow the key bits and the keys of the other kinds,
  // and not the other initial values, so they are rounded along with this region.
  size = alignUp(size + bitBytes + keyBytes[0] + keyBytes[1] + keyBytes[2] + animatedWidth[3], 4);
  size = alignUp(size + keyBytes[3], 16);
  size = alignUp(size + 16 + animatedWidth[0] + animatedWidth[1] + animatedWidth[2], 4);
  return alignUp(size + animatedWidth[3], 16);
}

}  // namespace

// Checks computeEvalBufferSize against the separate layout above, once with byte-sized encodings
// and once with bit-packed values where the rounding matters.
TEST(FrameSets, EvalBufferSizeFollowsTheLayoutOfTheRuntimeBuffer) {
  // Smallest-three rotations (48 bits) and raw translations and scales (96
  // bits): one constant rotation, two animated rotations with 2 and 1 values,
  // one animated translation with 3.
  Animation animation = makeAnimation(10, 4);
  animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1)};
  animation.jointAnimations[1].rotationKeys = turningKeys(10);
  animation.jointAnimations[2].rotationKeys = turningKeys(10);
  animation.jointAnimations[3].translationKeys = rampKeys(10);
  FrameSet frameSet;
  // The set is put together by hand. The size depends on how many frames and values there are and
  // not on what they contain, so resized lists are enough.
  frameSet.numIntraFrames = 3;
  ZentTest::channelOf(frameSet, TrackKind::Rotation, 1).values.resize(2);
  ZentTest::channelOf(frameSet, TrackKind::Rotation, 2).values.resize(1);
  ZentTest::channelOf(frameSet, TrackKind::Translation, 3).values.resize(3);
  const ChannelCounts counts = countChannels(animation);
  ASSERT_EQ(counts.animated[TrackKind::Rotation], 2u);
  ASSERT_EQ(counts.animated[TrackKind::Translation], 1u);
  ASSERT_EQ(counts.animated[TrackKind::Scale] + counts.animated[TrackKind::User], 0u);
  const CompressionInfo info;
  const PackingSpecSet specs;
  const KindLayout layout[4] = {{counts.constant[TrackKind::Rotation], 48, {48, 48}, {2, 1}},
                                {counts.constant[TrackKind::Translation], 96, {96}, {3}},
                                {counts.constant[TrackKind::Scale], 96, {}, {}},
                                {counts.constant[TrackKind::User], 32, {}, {}}};
  // Without the trailing frame the layout comes to 416 bytes: 128 for the leading block and
  // tables, 144 after the constant rotation, 312 after the initial values, 368 after the bits and
  // keys, then 408 rounded up to 16. With the trailing frame it is 448.
  for (uint32_t held : {0u, 1u}) {
    EXPECT_EQ(computeEvalBufferSize(frameSet, held, counts, info, specs, false, animation),
              runtimeBufferSize(layout, 3, held, false))
        << "held " << held;
  }

  // Bit-packed rotations and user channels with a locomotion delta: three
  // constant rotations (10 bits), one animated rotation (7 bits, 2 values),
  // one constant user channel (3 bits), one animated one (5 bits, 4 values).
  Animation packed = makeAnimation(10, 4, 2);
  for (size_t j = 0; j < 3; ++j) packed.jointAnimations[j].rotationKeys = {key(0, 0, 0, 0, 1)};
  packed.jointAnimations[3].rotationKeys = turningKeys(10);
  packed.userChannelAnimations[0].keys = {key(0, 1, 0, 0, 0)};
  packed.userChannelAnimations[1].keys = rampKeys(10);
  CompressionInfo packedInfo;
  packedInfo.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_BITPACKED;
  packedInfo.compressionTypes[TrackKind::User] = COMPRESSION_TYPE_BITPACKED;
  // The third number of each component is its bit count, and a value is as wide as the three
  // together: 4 + 3 + 3 gives the 10 bits of a constant rotation.
  const auto spec = [](uint32_t a, uint32_t b, uint32_t c) {
    PackingSpec s;
    s.components[0] = {0, 0, a};
    s.components[1] = {0, 0, b};
    s.components[2] = {0, 0, c};
    return s;
  };
  PackingSpecSet packedSpecs;
  packedSpecs.constantSpecs[TrackKind::Rotation] = spec(4, 3, 3);
  packedSpecs.constantSpecs[TrackKind::User] = spec(3, 0, 0);
  // Indexed by joint, so the animated joint 3 finds its packing in the fourth place. The first
  // three joints are constant and use the shared packing instead.
  packedSpecs.channelSpecs[TrackKind::Rotation] = {spec(0, 0, 0), spec(0, 0, 0), spec(0, 0, 0), spec(3, 2, 2)};
  packedSpecs.channelSpecs[TrackKind::User] = {spec(0, 0, 0), spec(5, 0, 0)};
  FrameSet packedSet;
  packedSet.numIntraFrames = 4;
  ZentTest::channelOf(packedSet, TrackKind::Rotation, 3).values.resize(2);
  ZentTest::channelOf(packedSet, TrackKind::User, 1).values.resize(4);
  const ChannelCounts packedCounts = countChannels(packed);
  ASSERT_EQ(packedCounts.constant[TrackKind::Rotation], 3u);
  ASSERT_EQ(packedCounts.constant[TrackKind::User], 1u);
  // Repeats the widths from above as totals. The 14 bits of rotation keys take 2 bytes, the 20
  // bits of user keys take 3, and the whole buffer comes to 416 bytes.
  KindLayout packedLayout[4] = {{3, 10, {7}, {2}, true},
                                {packedCounts.constant[TrackKind::Translation], 96, {}, {}},
                                {packedCounts.constant[TrackKind::Scale], 96, {}, {}},
                                {1, 3, {5}, {4}, true}};
  EXPECT_EQ(computeEvalBufferSize(packedSet, 0, packedCounts, packedInfo, packedSpecs, true, packed),
            runtimeBufferSize(packedLayout, 4, 0, true));
}

// Mixes dense, sparse, constant and holding channels, so that sets are closed by the size limit,
// by a held channel and by the last frame, and compares the outcome with the reference.
TEST(FrameSets, LimitCutsFrameSetsLikeTryingEachFrameOnACopy) {
  Animation animation = makeAnimation(200, 3, 1);
  animation.jointAnimations[0].rotationKeys = turningKeys(200);
  animation.jointAnimations[0].translationKeys = {key(0, 1)};
  // Sparse keys, some of them held, so that sets close on a held channel too.
  for (uint32_t f : {0u, 7u, 9u, 40u, 41u, 42u, 90u, 150u, 151u, 199u}) {
    // The holds that begin at frames 7, 41 and 150 end at the next keys, 9, 42 and 151. Even
    // without a limit, sets must therefore start at 9, 42 and 151.
    const uint32_t flags = (f == 7 || f == 41 || f == 150) ? KEY_FLAG_HOLD : 0;
    animation.jointAnimations[1].translationKeys.push_back(key(static_cast<float>(f) * PERIOD, f, 0, 0, 1, flags));
  }
  animation.jointAnimations[2].scaleKeys = rampKeys(200);
  for (uint32_t f = 0; f < 200; f += 3) {
    animation.userChannelAnimations[0].keys.push_back(key(static_cast<float>(f) * PERIOD, 0.5f * f, 0, 0, 0));
  }
  // The loop stops at frame 198. The last frame needs a key of its own here, since there would be
  // no later key to blend with.
  animation.userChannelAnimations[0].keys.push_back(key(199 * PERIOD, 1, 0, 0, 0));

  for (uint32_t limit : {0u, 1000u, 1400u, 2500u}) {
    CompressionInfo info;
    info.maxEvalBufferSize = limit;
    const PackingSpecSet specs;
    const std::vector<FrameSet> frameSets = buildFrameSets(animation, info, specs);
    expectSameFrameSets(frameSets, referenceFrameSets(animation, info, specs));
    if (limit != 0) {
      EXPECT_GT(frameSets.size(), 4u) << limit;
      for (const FrameSet& frameSet : frameSets) {
        // Zero is passed for the trailing frame because numIntraFrames of a finished set already
        // includes it; passing 1 would count it twice.
        EXPECT_LE(computeEvalBufferSize(frameSet, 0, countChannels(animation), info, specs, false, animation), limit);
      }
    }
  }
}

TEST(FrameSets, HeldKeyEndsTheSetWithATrailingFrame) {
  // Joint 0 holds its key at frame 2 until the key at frame 5; joint 1 has a
  // key at every frame.
  Animation animation = makeAnimation(10, 2);
  for (uint32_t f : {0u, 2u, 5u, 6u, 7u, 8u, 9u}) {
    animation.jointAnimations[0].translationKeys.push_back(
        key(static_cast<float>(f) * PERIOD, static_cast<float>(f), 0, 0, 1, f == 2 ? KEY_FLAG_HOLD : 0));
  }
  animation.jointAnimations[1].rotationKeys = turningKeys(10);
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{});
  EXPECT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 5, 9}));
  // The first set takes frames 1 to 4 and adds a trailing frame, which makes 5. The second takes 6
  // to 8 and holds nothing, and the last frame has nothing after it.
  EXPECT_EQ(intraFrameCounts(frameSets), (std::vector<uint32_t>{5, 3, 0}));

  const FrameSetChannel& held = channelAt(frameSets[0], TrackKind::Translation, 0);
  // Frames 1 to 4 have a key at frame 2 alone. The fifth bit belongs to the trailing frame, where
  // every animated channel gets a value.
  EXPECT_EQ(held.bits, (std::vector<bool>{false, true, false, false, true}));
  EXPECT_EQ(xs(held.values), (std::vector<float>{2, 2}));  // the trailing frame repeats the held value
  const FrameSetChannel& turning = channelAt(frameSets[0], TrackKind::Rotation, 1);
  EXPECT_EQ(turning.bits, std::vector<bool>(5, true));
  ASSERT_EQ(turning.values.size(), 5u);
  const float* keyAt5 = animation.jointAnimations[1].rotationKeys[5].value;
  // The trailing frame stands at frame 5, so a channel that does not hold stores its value for
  // that frame.
  EXPECT_EQ(turning.values[4], (Value4{keyAt5[0], keyAt5[1], keyAt5[2], keyAt5[3]}));

  EXPECT_EQ(channelAt(frameSets[1], TrackKind::Translation, 0).initial[0], 5.0f);
  // The trailing frame and the start of the next set describe the same moment, so a channel that
  // does not hold must have equal values in both. The held channel jumps from 2 to 5 there.
  EXPECT_EQ(channelAt(frameSets[1], TrackKind::Rotation, 1).initial, turning.values[4]);
  EXPECT_EQ(xs(channelAt(frameSets[1], TrackKind::Translation, 0).values), (std::vector<float>{6, 7, 8}));
  EXPECT_EQ(channelAt(frameSets[2], TrackKind::Translation, 0).initial[0], 9.0f);
}

TEST(FrameSets, InitialPoseBetweenKeysIsInterpolated) {
  Animation animation = makeAnimation(140, 1);
  animation.jointAnimations[0].translationKeys = {key(0, 0), key(128 * PERIOD, 0), key(130 * PERIOD, 2),
                                                  key(139 * PERIOD, 2)};
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{});
  ASSERT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 129, 139}));
  // Frame 129 lies midway between the keys at 128 and 130, whose values are 0 and 2.
  EXPECT_NEAR(channelAt(frameSets[1], TrackKind::Translation, 0).initial[0], 1.0f, 1e-5f);
  EXPECT_TRUE(channelAt(frameSets[1], TrackKind::Translation, 0).bits[0]);  // the key at 130
}

TEST(FrameSets, KeyBetweenFramesDoesNotHoldUpTheCursor) {
  // The key at 0.5005 s lies between frames 1 and 2; no frame takes it, and
  // the last frame still finds its own key instead of extrapolating from it.
  Animation animation = makeAnimation(3, 0, 1, 0.5f);
  animation.userChannelAnimations[0].keys = {key(0, 0, 0, 0, 0), key(0.5f, 0, 0, 0, 0), key(0.5005f, 1, 0, 0, 0),
                                             key(1.0f, 1, 0, 0, 0)};
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{});
  // Frames are half a second apart. Frame 0 starts the first set, frame 1 is its single further
  // frame, and frame 2, at 1.0 s, has its own set.
  ASSERT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(xs(channelAt(frameSets[0], TrackKind::User, 0).values), std::vector<float>{0.0f});
  // If the cursor had stayed at the key at 0.5005 s, extending the line from the key at 0.5 s
  // would give 0.5 / 0.0005, about 1000, instead of 1.
  EXPECT_EQ(channelAt(frameSets[1], TrackKind::User, 0).initial[0], 1.0f);
}

TEST(FrameSets, KeyHalfAPeriodFromAFrameIsInterpolatedAndPassedOver) {
  // Keys at 0, 0.75 and 1.5 s with frames every 0.5 s: the key at 0.75 s is
  // exactly half a period from frames 1 and 2 and taken by neither.
  Animation animation = makeAnimation(4, 1, 0, 0.5f);
  animation.jointAnimations[0].translationKeys = {key(0, 0), key(0.75f, 3), key(1.5f, 6)};
  CompressionInfo info = ZentTest::unlimitedBuffer();
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, info, PackingSpecSet{});
  ASSERT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 3}));
  // The distance to both frames is 0.25 s, and a key has to be closer than that. These times are
  // exact in binary floating point, so rounding can't tip the comparison.
  EXPECT_EQ(channelAt(frameSets[0], TrackKind::Translation, 0).bits, (std::vector<bool>{false, false}));
  // Frame 3 is at 1.5 s and must find the third key, which works only if the cursor has moved past
  // the one at 0.75 s.
  EXPECT_EQ(channelAt(frameSets[1], TrackKind::Translation, 0).initial[0], 6.0f);
}

TEST(FrameSets, SetStartingAtAHeldLastFrameTrailsWithinItsKeys) {
  // The last translation key holds, so the set of the last frame gets a
  // trailing frame beyond the animation: the held channel repeats its key,
  // the other repeats its last key.
  Animation animation = makeAnimation(3, 1);
  animation.jointAnimations[0].translationKeys = rampKeys(3);
  // The hold starts on the last frame, so no later key can end it.
  animation.jointAnimations[0].translationKeys.back().flags = KEY_FLAG_HOLD;
  animation.jointAnimations[0].rotationKeys = turningKeys(3);
  const std::vector<FrameSet> frameSets = buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{});
  ASSERT_EQ(startFrames(frameSets), (std::vector<uint32_t>{0, 2}));
  // Frame 1 is the one further frame of the first set. The second set has none of its own, so its
  // count of 1 is the trailing frame.
  EXPECT_EQ(intraFrameCounts(frameSets), (std::vector<uint32_t>{1, 1}));
  const FrameSetChannel& lastTranslation = channelAt(frameSets[1], TrackKind::Translation, 0);
  const FrameSetChannel& last = channelAt(frameSets[1], TrackKind::Rotation, 0);
  EXPECT_EQ(xs(lastTranslation.values), std::vector<float>{2.0f});
  ASSERT_EQ(last.values.size(), 1u);
  // There is no key beyond the last frame to take or blend with, so the trailing value must equal
  // the initial one.
  EXPECT_EQ(last.values[0], last.initial);
  EXPECT_EQ(last.bits, std::vector<bool>{true});
}

TEST(FrameSets, RejectsLimitsAboveTheHardwareMaximum) {
  Animation animation = makeAnimation(3, 1);
  animation.jointAnimations[0].translationKeys = rampKeys(3);
  CompressionInfo info;
  // The largest accepted limit, which is also the largest 16-bit number. The three frames give two
  // sets, as they do without a limit.
  info.maxEvalBufferSize = 65535;
  EXPECT_EQ(buildFrameSets(animation, info, PackingSpecSet{}).size(), 2u);

  // One above the maximum must be refused, whatever size the frame sets would really need.
  info.maxEvalBufferSize = 65536;
  ZentTest::CapturedMessages messages;
  try {
    buildFrameSets(animation, info, PackingSpecSet{});
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_animation(832)");
  }
  EXPECT_EQ(messages.err(), "Maximum evaluation buffer size (65536) exceeded hardware maximum (65535)\n");
}

TEST(FrameSets, StopsBeforeTheFrameSetsFillTheMemoryLimit) {
  // 20000 frames of eight channels keyed at every frame keep about 160000
  // values of 16 bytes: 2.6 MB, between the two limits tried. Frame sets of
  // 129 frames cover frames 0 .. 19998, and the last frame has its own.
  Animation animation = makeAnimation(20000, 4, 0);
  // Four joints with two animated kinds each make the eight channels, and 20000 * 8 values of 16
  // bytes come to 2,560,000 bytes.
  for (JointAnimation& joint : animation.jointAnimations) joint.translationKeys = joint.scaleKeys = rampKeys(20000);
  // The first 155 sets cover 19995 frames. The next one starts at frame 19995 and ends at 19998,
  // which makes 156, and frame 19999 adds the last. The limit of 4 MiB leaves room for them.
  EXPECT_EQ(buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{}, 4u << 20).size(), 156u + 1u);

  ZentTest::CapturedMessages messages;
  try {
    // 1 MiB is 1,048,576 bytes, less than half of what the values need, so building has to stop
    // partway.
    buildFrameSets(animation, ZentTest::unlimitedBuffer(), PackingSpecSet{}, 1u << 20);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_animation(2874)");
  }
  EXPECT_EQ(messages.err(), "Error: the frame sets of this animation need more than 1 MiB of memory\n");
}

TEST(FrameSets, RejectsALimitBelowTheInitialPose) {
  Animation animation = makeAnimation(3, 2, 1);
  animation.jointAnimations[0].translationKeys = rampKeys(3);
  animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1)};
  animation.jointAnimations[1].scaleKeys = rampKeys(3);
  animation.userChannelAnimations[0].keys = {key(0, 1, 0, 0, 0)};
  CompressionInfo info;
  // Half of the 400 bytes that the initial pose needs, so the very first set can't be built.
  info.maxEvalBufferSize = 200;
  FrameSet initialPose;
  // An empty set is enough, because the counts decide the size of the initial pose. It adds up to
  // 144 for the leading block and tables, 164 after the constants, 176 with padding, 344 after the
  // initial values and 352 with padding, then 392, rounded up to 400.
  ASSERT_EQ(computeEvalBufferSize(initialPose, 0, countChannels(animation), info, PackingSpecSet{}, false, animation),
            400u);
  ZentTest::CapturedMessages messages;
  try {
    buildFrameSets(animation, info, PackingSpecSet{});
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_animation(1037)");
  }
  // The message lists the channel counts that went into the size. Channels without keys are in
  // neither group, so two joints show one constant rotation and no animated one.
  EXPECT_EQ(messages.err(),
            "\nMax evaluation buffer size (200) must at least be large enough to store the initial pose (400)\n"
            "Num joints                                  2\n"
            "Num user channels                           1\n"
            "Num constant rotations                      1\n"
            "Num constant translations                   0\n"
            "Num constant scales                         0\n"
            "Num constant user channels                  1\n"
            "Num animated rotations                      0\n"
            "Num animated translations                   1\n"
            "Num animated scales                         1\n"
            "Num animated user channels                  0\n");
}
