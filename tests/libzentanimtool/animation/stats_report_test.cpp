// The statistics report: exact line formats, single-precision percentages,
// and byte counts of a written file that add up to its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzentanimtool/animation/animation_writer.h"
#include "support/frame_set_channels.h"

using namespace Zent::Tools;

namespace {

ChannelCounts counts(std::vector<uint32_t> constant, std::vector<uint32_t> animated) {
  ChannelCounts c;
  for (size_t k = 0; k < TRACK_KINDS.size(); ++k) {
    c.constant[TRACK_KINDS[k]] = constant[k];
    c.animated[TRACK_KINDS[k]] = animated[k];
  }
  return c;
}

}  // namespace

TEST(StatsReport, ExactTextOfAThousandByteFile) {
  AnimationStats stats;
  stats.total = 1000;
  stats.header = 96;
  stats.channelTables = 40;
  stats.frameSetDmaArray = 16;
  stats.frameSetInfoArray = 8;
  stats.constantData[TrackKind::Rotation] = 12;
  stats.animatedData[TrackKind::Rotation] = 300;
  stats.constantData[TrackKind::Translation] = 24;
  stats.animatedData[TrackKind::Translation] = 200;
  stats.constantData[TrackKind::User] = 4;
  stats.animatedData[TrackKind::User] = 100;
  stats.intraFrameBitStreams = 50;
  stats.packingSpecs = 12;
  stats.locomotionDelta = 44;
  stats.customData = 16;
  EXPECT_EQ(stats.padding(), 78u);

  const std::string expected =
      "File statistics: (total = 1000 bytes)\n\n"
      "Header                                     96\t       9.60%\n"
      "Channel tables                             40\t       4.00%\n"
      "Frameset dma array                         16\t       1.60%\n"
      "Frameset info array                         8\t       0.80%\n"
      "Rotation const data                        12\t       1.20%\n"
      "Rotation anim data                        300\t       30.00%\n"
      "Translation const data                     24\t       2.40%\n"
      "Translation anim data                     200\t       20.00%\n"
      "Scale const data                            0\t       0.00%\n"
      "Scale anim data                             0\t       0.00%\n"
      "User channel const data                     4\t       0.40%\n"
      "User channel anim data                    100\t       10.00%\n"
      "Intra frame bitstreams                     50\t       5.00%\n"
      "Packing specs                              12\t       1.20%\n"
      "Locomotion Delta                           44\t       4.40%\n"
      "Custom Data                                16\t       1.60%\n"
      "padding                                    78\t       7.80%\n"
      "\nAnim info:\n\n"
      "Duration                             1.33s\n"
      "Sample frequency                     30.00\n"
      "Num frames                                 41\n"
      "Num framesets                               2\n"
      "Num joints                                  5\n"
      "Num user channels                           1\n"
      "Num constant rotations                      1\n"
      "Num constant translations                   2\n"
      "Num constant scales                         3\n"
      "Num constant user channels                  4\n"
      "Num animated rotations                      5\n"
      "Num animated translations                   6\n"
      "Num animated scales                         7\n"
      "Num animated user channels                  8\n";
  EXPECT_EQ(formatStatsReport(stats, 40.0f / 30.0f, 30.0f, 41, 2, 5, 1, counts({1, 2, 3, 4}, {5, 6, 7, 8})),
            expected);
}

// 100 / 384 and 228 times it are rounded to single precision: 59.37, where
// the exact quotient would print 59.38.
TEST(StatsReport, PercentagesAreComputedInSinglePrecision) {
  AnimationStats stats;
  stats.total = 384;
  stats.header = 96;
  stats.channelTables = 228;
  std::string report = formatStatsReport(stats, 1, 30, 1, 1, 1, 0, ChannelCounts());
  EXPECT_NE(report.find("Header                                     96\t       25.00%\n"), std::string::npos);
  EXPECT_NE(report.find("Channel tables                            228\t       59.37%\n"), std::string::npos);
  EXPECT_NE(report.find("padding                                    60\t       15.62%\n"), std::string::npos);
}

// Every optional section present: the sixteen counters and the padding cover
// the file exactly, and the fixed-size sections have their documented sizes.
TEST(StatsReport, CountersOfAWrittenFileAddUpToItsSize) {
  Animation animation;
  animation.numFrames = 3;
  animation.endTime = 2.0f / 30.0f;
  animation.hasLocomotionDelta = true;
  animation.jointAnimations.resize(2);
  animation.jointAnimations[0].weight = 0.5f;
  animation.jointAnimations[1].weight = 1.0f;
  AnimationKey a, b;
  a.value[3] = b.value[3] = 1;
  b.time = 2.0f / 30.0f;
  b.value[0] = 1;
  animation.jointAnimations[0].rotationKeys = {a};
  animation.jointAnimations[0].translationKeys = {a, b};
  animation.jointAnimations[1].rotationKeys = {a, b};
  animation.userChannelAnimations.resize(1);
  animation.userChannelAnimations[0].weight = 1.0f;
  animation.userChannelAnimations[0].keys = {a, b};

  std::vector<FrameSet> frameSets(2);
  frameSets[0].numIntraFrames = 1;
  frameSets[1].startFrame = 2;
  for (FrameSet& set : frameSets) {
    ZentTest::channelOf(set, TrackKind::Rotation, 1);
    ZentTest::channelOf(set, TrackKind::Translation, 0);
    ZentTest::channelOf(set, TrackKind::User, 0);
  }
  ZentTest::channelOf(frameSets[0], TrackKind::Translation, 0).bits = {false};
  ZentTest::channelOf(frameSets[0], TrackKind::Rotation, 1).bits = {false};
  ZentTest::channelOf(frameSets[0], TrackKind::User, 0).bits = {false};

  CompressionInfo info;
  info.maxEvalBufferSize = 0;
  info.compressionTypes[TrackKind::Rotation] = COMPRESSION_TYPE_BITPACKED;
  PackingSpecSet specs;
  specs.channelSpecs[TrackKind::Rotation].resize(2, startingPackingSpec(TrackKind::Rotation));
  FileWriter writer(false);
  CustomDataWriter custom = [](FileWriter& w) { w.write32(7); };
  AnimationStats stats = writeAnimationBinary(writer, animation, info, specs, frameSets, custom);

  EXPECT_EQ(stats.total, writer.bytes().size());
  EXPECT_EQ(stats.header, 96u);
  EXPECT_EQ(stats.frameSetDmaArray, 16u);
  EXPECT_EQ(stats.frameSetInfoArray, 8u);
  EXPECT_EQ(stats.packingSpecs, 8u);  // the constant PackingSpec and one animated rotation
  EXPECT_GE(stats.locomotionDelta, 32u);
  EXPECT_EQ(stats.customData, 16u);
  EXPECT_EQ(stats.intraFrameBitStreams, 1u);
  uint32_t sum = stats.header + stats.channelTables + stats.frameSetDmaArray + stats.frameSetInfoArray +
                 stats.intraFrameBitStreams + stats.packingSpecs + stats.locomotionDelta + stats.customData;
  for (TrackKind kind : TRACK_KINDS) sum += stats.constantData[kind] + stats.animatedData[kind];
  EXPECT_EQ(sum + stats.padding(), stats.total);
  EXPECT_GT(stats.padding(), 0u);  // weights, alignment and the frame-set size blocks
}
