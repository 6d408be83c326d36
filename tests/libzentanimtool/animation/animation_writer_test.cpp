// The binary animation writer: header, channel tables, constant data, optional
// sections, weights, frame set blocks and byte order. Frame sets are built by
// hand here so that each case shows exactly what the writer does with them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libzentanimtool/animation/animation_writer.h"
#include "libzentanimtool/encoding/track_access.h"
#include "support/frame_set_channels.h"
#include "support/test_support.h"
#include "support/animation_scene.h"

using namespace Zent::Tools;

namespace {

using ZentTest::key;
constexpr float PERIOD = ZentTest::CLIP_PERIOD;

AnimationKey userKey(float time, float v) { return key(time, v, 0, 0, 0); }

Animation makeAnimation(size_t numJoints, size_t numUserChannels, uint32_t numFrames) {
  return ZentTest::clipAnimation(numJoints, numUserChannels, numFrames);
}

// A frame set with an empty channel for every animated channel, as built.
FrameSet frameSet(const Animation& animation, uint32_t startFrame, uint32_t numIntraFrames) {
  FrameSet set;
  set.startFrame = startFrame;
  set.numIntraFrames = numIntraFrames;
  for (uint32_t j = 0; j < animation.jointAnimations.size(); ++j) {
    for (TrackKind kind : {TrackKind::Rotation, TrackKind::Translation, TrackKind::Scale}) {
      if (keysOf(animation, kind, j).size() > 1) ZentTest::channelOf(set, kind, j);
    }
  }
  for (uint32_t u = 0; u < animation.userChannelAnimations.size(); ++u) {
    if (animation.userChannelAnimations[u].keys.size() > 1) ZentTest::channelOf(set, TrackKind::User, u);
  }
  return set;
}

struct Written {
  std::vector<uint8_t> bytes;
  AnimationStats stats;
};

Written write(const Animation& animation, const std::vector<FrameSet>& frameSets,
              const CompressionInfo& info = ZentTest::unlimitedBuffer(), const PackingSpecSet& specs = PackingSpecSet(),
              bool bigEndian = false, const CustomDataWriter& custom = {}) {
  FileWriter writer(bigEndian);
  Written written;
  written.stats = writeAnimationBinary(writer, animation, info, specs, frameSets, custom);
  written.bytes = writer.bytes();
  return written;
}

// Reads a field byte by byte, so the result depends neither on the host's byte order nor on
// alignment; the bytes 34 12 (hexadecimal) give 0x1234 in little-endian. The at() calls throw when
// an offset lies beyond the file, which fails the test instead of reading stray memory.
uint32_t u16(const std::vector<uint8_t>& b, size_t at, bool bigEndian = false) {
  return bigEndian ? (b.at(at) << 8 | b.at(at + 1)) : (b.at(at) | b.at(at + 1) << 8);
}
// The halves come back as uint32_t, so shifting the upper one by 16 cannot overflow a signed int.
uint32_t u32(const std::vector<uint8_t>& b, size_t at, bool bigEndian = false) {
  return bigEndian ? (u16(b, at, true) << 16 | u16(b, at + 2, true)) : (u16(b, at) | u16(b, at + 2) << 16);
}
float f32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t bits = u32(b, at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}
// Target of a self-relative offset field (0 when the section is absent).
size_t target(const std::vector<uint8_t>& b, size_t field) {
  uint32_t offset = u32(b, field);
  return offset == 0 ? 0 : field + static_cast<int32_t>(offset);
}
// The field at 56 leads to a table with 8 bytes for each frame set: first the transfer size, then
// the position of the block. That position counts from the start of the file, so nothing is added
// to it; for index 1 it is read 12 bytes into the table.
size_t frameSetPosition(const std::vector<uint8_t>& b, size_t index) { return u32(b, target(b, 56) + 8 * index + 4); }

}  // namespace

// Each channel has a single key, so frameSet adds no channels and all values must end up in the
// constant data.
TEST(AnimationWriter, AllConstantChannelsHaveOnlyConstantDataAndBareFrameSets) {
  Animation animation = makeAnimation(2, 1, 200);
  for (JointAnimation& joint : animation.jointAnimations) {
    joint.rotationKeys = {key(0, 0, 0, 0, 1)};
    joint.translationKeys = {key(0, 1, 2, 3, 1)};
    joint.scaleKeys = {key(0, 1, 1, 1, 1)};
  }
  animation.userChannelAnimations[0].keys = {userKey(0, 0.5f)};
  ZentTest::CapturedMessages messages;
  Written w = write(animation, {frameSet(animation, 0, 128), frameSet(animation, 129, 70), frameSet(animation, 199, 0)});

  EXPECT_EQ(messages.out(), "");
  EXPECT_EQ(u32(w.bytes, 0), ANIMATION_MAGIC);
  // The counts at 14, 16, 18 and 38 are those of joints, frames, frame sets and user channels.
  EXPECT_EQ(u16(w.bytes, 14), 2u);
  EXPECT_EQ(u16(w.bytes, 16), 200u);
  EXPECT_EQ(u16(w.bytes, 18), 3u);
  EXPECT_EQ(u16(w.bytes, 38), 1u);
  // The first four counts are the constant channels and the last four the animated ones, both in
  // the order rotation, translation, scale, user.
  const uint32_t expectedCounts[8] = {2, 2, 2, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(u16(w.bytes, 22 + 2 * i), expectedCounts[i]) << "count " << i;
  EXPECT_EQ(u32(w.bytes, 44), 0u);  // smallest-three rotations, nothing bit-packed

  // Two smallest-three rotations of 6 bytes, then raw translations, scales and the user value.
  EXPECT_EQ(w.stats.constantData[TrackKind::Rotation], 12u);
  // Raw translations and scales store x, y and z but not the fourth component: 2 joints times 3
  // floats times 4 bytes gives 24.
  EXPECT_EQ(w.stats.constantData[TrackKind::Translation], 24u);
  EXPECT_EQ(w.stats.constantData[TrackKind::Scale], 24u);
  EXPECT_EQ(w.stats.constantData[TrackKind::User], 4u);
  const size_t rotations = target(w.bytes, 64);
  const std::vector<uint8_t> identity = {0x3F, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + rotations, w.bytes.begin() + rotations + 6), identity);
  EXPECT_EQ(f32(w.bytes, target(w.bytes, 68) + 4), 2.0f);
  EXPECT_EQ(f32(w.bytes, target(w.bytes, 76)), 0.5f);

  // Every frame set block is its 32 bytes of sizes, all zero.
  for (size_t i = 0; i < 3; ++i) {
    size_t start = frameSetPosition(w.bytes, i);
    EXPECT_EQ(start % 16, 0u);
    for (size_t s = 0; s < 8; ++s) EXPECT_EQ(u32(w.bytes, start + 4 * s), 0u);
    // The last block has no successor to measure against, so it is measured to the end of the
    // file; this works because no custom data follows.
    size_t next = i < 2 ? frameSetPosition(w.bytes, i + 1) : w.bytes.size();
    EXPECT_EQ(next - start, 32u);
  }
  for (uint32_t data : w.stats.animatedData) EXPECT_EQ(data, 0u);
  EXPECT_EQ(w.stats.intraFrameBitStreams, 0u);
}

TEST(AnimationWriter, NoChannelsWarnsAndWritesAValidFile) {
  // The joints and user channels exist but have no keys at all, which is a different case from
  // constant channels: they appear in none of the eight counts.
  Animation animation = makeAnimation(3, 2, 1);
  ZentTest::CapturedMessages messages;
  Written w = write(animation, {frameSet(animation, 0, 0)});

  EXPECT_EQ(messages.out(), "Warning: no channels found\n");
  EXPECT_EQ(u32(w.bytes, 0), ANIMATION_MAGIC);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(u16(w.bytes, 22 + 2 * i), 0u);
  EXPECT_EQ(w.stats.channelTables, 0u);
  // The header block ends where the only frame set starts; that block is 32 bytes.
  EXPECT_EQ(u16(w.bytes, 12), frameSetPosition(w.bytes, 0));
  EXPECT_EQ(w.bytes.size(), frameSetPosition(w.bytes, 0) + 32);
  EXPECT_EQ(u32(w.bytes, target(w.bytes, 60)), 0u);  // start frame 0, no intra frames
  EXPECT_EQ(w.stats.total, w.bytes.size());
}

// The filler is the number of joints (3) or of user channels (2), one past the last valid index,
// so it cannot be mistaken for a real channel. Joint 0 and user channel 1 have no keys and must
// not be listed.
TEST(AnimationWriter, ChannelTablesArePaddedWithTheChannelCount) {
  // Joint 1 has a constant rotation (table padded to 8 entries), joint 2 an
  // animated translation (padded to 4); user channel 0 is constant.
  Animation animation = makeAnimation(3, 2, 2);
  animation.jointAnimations[1].rotationKeys = {key(0, 0, 0, 0, 1)};
  animation.jointAnimations[2].translationKeys = {key(0, 0, 0, 0, 1), key(PERIOD, 1, 0, 0, 1)};
  animation.userChannelAnimations[0].keys = {userKey(0, 1)};
  FrameSet first = frameSet(animation, 0, 0);
  ZentTest::channelOf(first, TrackKind::Translation, 2).initial = {0, 0, 0, 1};
  FrameSet second = frameSet(animation, 1, 0);
  ZentTest::channelOf(second, TrackKind::Translation, 2).initial = {1, 0, 0, 1};
  Written w = write(animation, {first, second});

  std::vector<uint32_t> tables;
  // The tables start right behind the 96-byte header. The statistic is in bytes and the entries
  // are two bytes wide, so the 16 entries expected below take 32 bytes.
  for (size_t at = 96; at < 96 + w.stats.channelTables; at += 2) tables.push_back(u16(w.bytes, at));
  const std::vector<uint32_t> expected = {1, 3, 3, 3, 3, 3, 3, 3,  // constant rotations
                                          0, 2, 2, 2,              // constant user channels
                                          2, 3, 3, 3};             // animated translations
  EXPECT_EQ(tables, expected);
}

TEST(AnimationWriter, WeightBlockOnlyForWeightsAtOrBelowTheThreshold) {
  struct Case {
    float weight;
    bool block;
    uint8_t byte;
  };
  // The weight is scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and is stored as 127,
  // 0.998 gives 254.49 and is stored as 254. The two middle cases enclose the limit, as 0.999
  // still counts as full weight.
  const Case cases[] = {{1.0f, false, 0}, {0.999f, false, 0}, {0.998f, true, 254}, {0.5f, true, 127}, {0.0f, true, 0}};
  ZentTest::CapturedMessages messages;  // no channels: keep the warning off the console
  for (const Case& c : cases) {
    Animation animation = makeAnimation(2, 0, 1);
    animation.jointAnimations[1].weight = c.weight;
    Written w = write(animation, {frameSet(animation, 0, 0)});
    SCOPED_TRACE(c.weight);
    if (!c.block) {
      // Without a block, both the sizes at 40 and 42 and the positions at 48 and 52 must be zero.
      for (size_t at : {40, 42}) EXPECT_EQ(u16(w.bytes, at), 0u);
      for (size_t at : {48, 52}) EXPECT_EQ(u32(w.bytes, at), 0u);
      continue;
    }
    // This position is read as it stands, counted from the start of the file, and not through
    // target(). Joint 0 keeps weight 1 and yet gets its byte of 255, since one low weight brings
    // in the block for all joints.
    size_t weights = u32(w.bytes, 48);
    EXPECT_EQ(weights, u16(w.bytes, 12));  // right after the header block
    EXPECT_EQ(w.bytes.at(weights), 255);
    EXPECT_EQ(w.bytes.at(weights + 1), c.byte);
  }
}

// The five joint bytes are padded to 8, so the user weights start at +8. Their three bytes end at
// +11, and the padding up to 16 is counted in their size, giving 8. The low weight of joint 0
// would be enough for a block; user channel 2 adds a stored zero, which looks just like the
// padding behind it.
TEST(AnimationWriter, WeightLayoutOfFiveJointsAndThreeUserChannels) {
  Animation animation = makeAnimation(5, 3, 1);
  animation.jointAnimations[0].weight = 0.5f;
  animation.userChannelAnimations[2].weight = 0.0f;
  ZentTest::CapturedMessages messages;
  Written w = write(animation, {frameSet(animation, 0, 0)});

  size_t joints = u32(w.bytes, 48);
  EXPECT_EQ(joints % 16, 0u);
  EXPECT_EQ(u16(w.bytes, 40), 8u);
  EXPECT_EQ(u32(w.bytes, 52), joints + 8);
  EXPECT_EQ(u16(w.bytes, 42), 8u);  // 3 bytes and the padding to 16
  const std::vector<uint8_t> expected = {127, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + joints, w.bytes.begin() + joints + 16), expected);
  EXPECT_EQ(frameSetPosition(w.bytes, 0), joints + 16);
}

TEST(AnimationWriter, RotationOnlyBitPackedLayout) {
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_BITPACKED;
  Animation animation = makeAnimation(2, 0, 2);
  animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1)};
  animation.jointAnimations[1].rotationKeys = {key(0, 0, 0, 0, 1), key(PERIOD, 0, 0.6f, 0, 0.8f)};
  FrameSet first = frameSet(animation, 0, 0);
  ZentTest::channelOf(first, TrackKind::Rotation, 1).initial = {0, 0, 0, 1};
  FrameSet second = frameSet(animation, 1, 0);
  ZentTest::channelOf(second, TrackKind::Rotation, 1).initial = {0, 0.6f, 0, 0.8f};

  PackingSpecSet specs;
  specs.channelSpecs[TrackKind::Rotation].resize(2, startingPackingSpec(TrackKind::Rotation));
  PackingSpec narrow;
  narrow.droppedComponent = 3;
  for (ComponentFormat& format : narrow.components) format = {1, 0, 15};
  specs.channelSpecs[TrackKind::Rotation][1] = narrow;
  Written w = write(animation, {first, second}, info, specs);

  EXPECT_EQ(u32(w.bytes, 44), 1u);
  // Tables: 8 constant-rotation entries and 4 animated-rotation entries end at
  // 120, where the constant rotations follow without alignment.
  EXPECT_EQ(w.stats.channelTables, 24u);
  EXPECT_EQ(target(w.bytes, 64), 120u);
  EXPECT_EQ(w.stats.constantData[TrackKind::Rotation], 12u);  // one value of the 96-bit starting PackingSpec
  EXPECT_EQ(target(w.bytes, 68), 144u);     // raw translations are aligned to 16
  // PackingSpec words: the constant one, then one per animated rotation.
  size_t specWords = target(w.bytes, 80);
  EXPECT_EQ(w.stats.packingSpecs, 8u);
  EXPECT_EQ(u32(w.bytes, specWords), packSpecWord(startingPackingSpec(TrackKind::Rotation)));
  EXPECT_EQ(u32(w.bytes, specWords + 4), packSpecWord(narrow));
  // The initial rotation is packed with the channel's own PackingSpec: 48 bits.
  size_t second48 = frameSetPosition(w.bytes, 1);
  EXPECT_EQ(u32(w.bytes, second48), 6u);
  BitReader reader(w.bytes.data() + second48 + 32, 6);
  float decoded[4];
  readPacked(reader, TrackKind::Rotation, narrow, decoded);
  EXPECT_NEAR(decoded[1], 0.6f, 1e-4f);
  EXPECT_NEAR(decoded[3], 0.8f, 1e-4f);
}

TEST(AnimationWriter, FrameSetBlockSizesAndTransferSizes) {
  // One raw animated translation; frame sets 0 (two intra frames), 3 (one) and 5.
  Animation animation = makeAnimation(1, 0, 6);
  for (uint32_t f = 0; f < 6; ++f)
    animation.jointAnimations[0].translationKeys.push_back(key(f * PERIOD, static_cast<float>(f), 0, 0, 1));
  std::vector<FrameSet> sets = {frameSet(animation, 0, 2), frameSet(animation, 3, 1), frameSet(animation, 5, 0)};
  for (FrameSet& set : sets) {
    FrameSetChannel& joint = ZentTest::channelOf(set, TrackKind::Translation, 0);
    joint.initial = {static_cast<float>(set.startFrame), 0, 0, 1};
    // Each intra frame has one bit, and a set bit means that a value is stored for it. Bits and
    // values therefore grow together here; a cleared bit would go without a value.
    for (uint32_t j = 1; j <= set.numIntraFrames; ++j) {
      joint.values.push_back({static_cast<float>(set.startFrame + j), 0, 0, 1});
      joint.bits.push_back(true);
    }
  }
  Written w = write(animation, sets);

  // Frame set 0: 12 initial bytes at +32, one bit-stream byte at +44, two
  // values at +45, the intra user part at +72 (padded to 4), end at +80.
  size_t start = frameSetPosition(w.bytes, 0);
  // The first four sizes are the initial values by kind, and the 24 is the two intra translations
  // of 12 bytes. The 3 leads from +69 to the user part at +72, and the 8 closes the block at +80.
  // The bit-stream byte is in none of them: 32 + 47 + 1 = 80.
  const uint32_t sizes[8] = {0, 12, 0, 0, 0, 24, 3, 8};
  for (size_t s = 0; s < 8; ++s) EXPECT_EQ(u32(w.bytes, start + 4 * s), sizes[s]) << "size " << s;
  EXPECT_EQ(w.bytes.at(start + 44), 0xC0);  // bits 1, 1
  // The values follow the single bit-stream byte without alignment. The one at +45 belongs to
  // frame 1, so 12 bytes further is the x of frame 2, which is 2.
  EXPECT_EQ(f32(w.bytes, start + 45 + 12), 2.0f);
  // Frame sets 0 and 3 need one byte each, as bits are filled up to whole bytes; frame set 5 has
  // no intra frames and adds none.
  EXPECT_EQ(w.stats.intraFrameBitStreams, 2u);
  EXPECT_EQ(w.stats.animatedData[TrackKind::Translation], 3 * 12u + 3 * 12u);

  // Transfer size i reaches the end (rounded to 16) of frame set i + 1's
  // initial values: 32 bytes of sizes and 12 of values give 48.
  size_t dma = target(w.bytes, 56);
  for (size_t i = 0; i < 3; ++i) {
    size_t position = frameSetPosition(w.bytes, i);
    EXPECT_EQ(position % 16, 0u);
    // For the first entry the next block starts 80 bytes on, so the transfer size is 80 + 48 =
    // 128. The last frame set has no successor and gets 0.
    uint32_t expected = i < 2 ? static_cast<uint32_t>(frameSetPosition(w.bytes, i + 1) + 48 - position) : 0u;
    EXPECT_EQ(u32(w.bytes, dma + 8 * i), expected) << "frame set " << i;
  }
  size_t info = target(w.bytes, 60);
  // An info entry is 4 bytes, the start frame followed by the number of intra frames, so +4 and +6
  // describe the second frame set.
  EXPECT_EQ(u16(w.bytes, info + 4), 3u);
  EXPECT_EQ(u16(w.bytes, info + 6), 1u);
}

TEST(AnimationWriter, LocomotionDeltaAndCustomDataSections) {
  // Tables end at 112, the constant translation takes 112..124 and the user
  // value 128..132, so the locomotion delta needs 12 bytes of padding.
  Animation animation = makeAnimation(1, 1, 1);
  animation.jointAnimations[0].translationKeys = {key(0, 1, 0, 0, 1)};
  animation.userChannelAnimations[0].keys = {userKey(0, 1)};
  Written without = write(animation, {frameSet(animation, 0, 0)});
  EXPECT_EQ(u32(without.bytes, 92), 0u);
  EXPECT_EQ(u32(without.bytes, 84), 0u);
  EXPECT_EQ(u32(without.bytes, 88), 0u);
  EXPECT_EQ(without.stats.locomotionDelta, 0u);
  EXPECT_EQ(without.stats.customData, 0u);

  animation.hasLocomotionDelta = true;
  const float rotation[4] = {0, 0.6f, 0, 0.8f};
  const float translation[4] = {1, 2, 3, 0};
  std::memcpy(animation.locomotionDeltaRotation, rotation, sizeof rotation);
  std::memcpy(animation.locomotionDeltaTranslation, translation, sizeof translation);
  char payload[] = "abcde";
  CustomDataWriter custom = [&payload](FileWriter& writer) { writer.writeBytes(payload, 5); };
  Written with =
      write(animation, {frameSet(animation, 0, 0)}, ZentTest::unlimitedBuffer(), PackingSpecSet(), false, custom);

  size_t delta = target(with.bytes, 92);
  EXPECT_EQ(delta, 144u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f32(with.bytes, delta + 4 * i), rotation[i]);
    EXPECT_EQ(f32(with.bytes, delta + 16 + 4 * i), translation[i]);
  }
  EXPECT_EQ(with.stats.locomotionDelta, 12u + 32u);
  size_t custom16 = target(with.bytes, 84);
  EXPECT_EQ(custom16 % 16, 0u);
  EXPECT_EQ(u32(with.bytes, 88), 16u);
  EXPECT_EQ(std::string(with.bytes.begin() + custom16, with.bytes.begin() + custom16 + 5), "abcde");
  EXPECT_EQ(with.bytes.size(), custom16 + 16);
  EXPECT_EQ(with.stats.customData, 16u);
}

// Little- and big-endian files of the same animation differ only in the byte
// order of their 16- and 32-bit fields: smallest-three words, bit streams and
// weight bytes are identical.
TEST(AnimationWriter, BigEndianDiffersOnlyInFieldByteOrder) {
  CompressionInfo info = ZentTest::unlimitedBuffer();
  info.compressionTypes[TrackKind::Translation] = COMPRESSION_TYPE_BITPACKED;
  Animation animation = makeAnimation(2, 1, 3);
  animation.jointAnimations[1].weight = 0.5f;
  animation.jointAnimations[0].rotationKeys = {key(0, 0, 0, 0, 1), key(2 * PERIOD, 0, 0.6f, 0, 0.8f)};
  animation.jointAnimations[1].rotationKeys = {key(0, 0.6f, 0, 0, 0.8f)};
  animation.jointAnimations[0].translationKeys = {key(0, 1, 2, 3, 1)};
  animation.jointAnimations[1].translationKeys = {key(0, 0, 0, 0, 1), key(2 * PERIOD, 0.5f, -1, 0, 1)};
  animation.jointAnimations[0].scaleKeys = {key(0, 2, 2, 2, 1)};
  animation.userChannelAnimations[0].keys = {userKey(0, 0.25f), userKey(2 * PERIOD, 0.75f)};
  animation.hasLocomotionDelta = true;

  FrameSet first = frameSet(animation, 0, 1);
  ZentTest::channelOf(first, TrackKind::Rotation, 0).initial = {0, 0, 0, 1};
  ZentTest::channelOf(first, TrackKind::Rotation, 0).bits = {false};
  ZentTest::channelOf(first, TrackKind::Translation, 1).initial = {0, 0, 0, 1};
  ZentTest::channelOf(first, TrackKind::Translation, 1).bits = {false};
  ZentTest::channelOf(first, TrackKind::User, 0).initial = {0.25f, 0, 0, 0};
  ZentTest::channelOf(first, TrackKind::User, 0).bits = {false};
  FrameSet last = frameSet(animation, 2, 0);
  ZentTest::channelOf(last, TrackKind::Rotation, 0).initial = {0, 0.6f, 0, 0.8f};
  ZentTest::channelOf(last, TrackKind::Translation, 1).initial = {0.5f, -1, 0, 1};
  ZentTest::channelOf(last, TrackKind::User, 0).initial = {0.75f, 0, 0, 0};

  PackingSpecSet specs;
  PackingSpec translationSpec;
  translationSpec.droppedComponent = 3;
  for (ComponentFormat& format : translationSpec.components) format = {1, 0, 12};
  specs.constantSpecs[TrackKind::Translation] = translationSpec;
  specs.channelSpecs[TrackKind::Translation] = {translationSpec, translationSpec};

  const std::vector<uint8_t> le = write(animation, {first, last}, info, specs, false).bytes;
  const std::vector<uint8_t> be = write(animation, {first, last}, info, specs, true).bytes;
  ASSERT_EQ(le.size(), be.size());
  EXPECT_NE(le, be);

  // Width of the field each byte belongs to (1 for byte streams), walked over
  // the little-endian file's own layout.
  std::vector<int> width(le.size(), 1);
  auto fields = [&](size_t from, size_t to, int size) {
    for (size_t at = from; at + size <= to; at += size) width[at] = size;
  };
  fields(0, 12, 4);
  fields(12, 44, 2);
  fields(44, 96, 4);
  const size_t constR = target(le, 64), constS = target(le, 72), constU = target(le, 76);
  const size_t specWords = target(le, 80), delta = target(le, 92), dma = target(le, 56), info4 = target(le, 60);
  fields(96, constR, 2);                                   // tables
  fields(constS, constU, 4);                               // raw scale
  fields(constU, constU + 4, 4);                           // raw user value
  fields(delta, delta + 32, 4);                            // locomotion delta
  fields(specWords, specWords + 12, 4);                    // translation PackingSpecs
  fields(dma, dma + 16, 4);                                // transfer entries
  fields(info4, info4 + 8, 2);                             // frame set info
  for (size_t i = 0; i < 2; ++i) {
    size_t block = frameSetPosition(le, i);
    fields(block, block + 32, 4);
    uint32_t initialR = u32(le, block), initialT = u32(le, block + 4), initialS = u32(le, block + 8),
             initialU = u32(le, block + 12);
    size_t user = block + 32 + initialR + initialT + initialS;
    fields(user, user + initialU, 4);  // the raw initial user value
  }
  for (size_t at = 0; at < le.size(); at += width[at]) {
    for (int b = 0; b < width[at]; ++b)
      ASSERT_EQ(le[at + b], be[at + width[at] - 1 - b]) << "byte " << at + b << " of a " << width[at] << "-byte field";
  }
}
