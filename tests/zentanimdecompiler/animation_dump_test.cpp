// The animation text dump: exact text of a small animation and the Euler angles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libzentanimtool/reader/animation_reader.h"
#include "support/reader_test_scene.h"
#include "support/test_support.h"
#include "zentanimdecompiler/animation_dump.h"

namespace {

using namespace Zent::Tools;
using namespace ZentTest;

// Two joints (the second without keys) and one user channel; bit-packed
// translations with a held key where the second frame set starts.
TestAnimation goldenAnimation(bool bigEndian) {
  TestAnimation a;
  a.bigEndian = bigEndian;
  a.numJoints = 2;
  a.numUserChannels = 1;
  a.numFrames = 3;
  // Three frames span two intervals of 1/30 second, which is printed as 0.066667; the sample
  // frequency of 30 in the dump fits the same numbers.
  a.duration = 2.0f / 30.0f;
  // The four entries stand in the order R, T, S, U, so only translations are bit-packed. The dump
  // names the encoding even for tables without entries.
  a.types = {COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_BITPACKED, COMPRESSION_TYPE_NONE, COMPRESSION_TYPE_NONE};
  // The tables list joint or channel indices. Joint 1 appears in none of them, so the dump has no
  // key section for it, though its weight is still printed.
  a.constantTables[R] = {0};
  a.constants[R] = {V4{0, 0, 0, 1}};
  a.constantTables[U] = {0};
  a.constants[U] = {V4{0.25f, 0, 0, 0}};
  a.animatedTables[T] = {0};
  a.animatedSpecs[T] = {PackingSpec{}};
  // The initial value belongs to frame 0 and the two following values to frames 1 and 2. Both key
  // bits are set, so there must be exactly two intra values.
  TestFrameSet first;
  first.numIntraFrames = 2;
  first.initial[T] = {V4{1, 2, 3, 1}};
  first.keyBits = "11";
  first.intra[T] = {V4{1.5f, 2, 3, 1}, V4{2, 2, 3, 1}};
  TestFrameSet second;
  // This set starts on the frame where the first one ends, so frame 2 gets two translation keys:
  // 2.0 from the first set and 2.5 from this one. The dump prints both at 0.066667 and marks the
  // earlier one as stepped.
  second.startFrame = 2;
  second.initial[T] = {V4{2.5f, 2, -3, 1}};
  a.frameSets = {first, second};
  a.writeWeights = true;
  // Weights are bytes printed in hexadecimal without padding: 255 is 0xff, 0 is 0x0 and the
  // channel's 128 is 0x80.
  a.jointWeights = {255, 0};
  a.userWeights = {128};
  a.hasLocomotionDelta = true;
  a.locomotionRotation = {0, 0.6f, 0, 0.8f};
  a.locomotionTranslation = {1.5f, -2, 3.25f, 0};
  return a;
}

// Sends the bytes through the real reader before printing. The byte order printed is the one the
// reader detected, not the one the test asked for, so the endianness line checks the detection
// too.
std::string dump(const std::vector<uint8_t>& file, const Skeleton& skeleton, bool euler) {
  CapturedMessages messages;
  LoadedAnimation loaded;
  bool bigEndian = readAnimationBinary(file.data(), file.size(), skeleton, loaded);
  Zent::Decompiler::printAnimation("golden.anim", file.size(), loaded, skeleton, bigEndian, euler);
  return messages.out();
}

TEST(AnimationDump, PrintsHeaderTablesWeightsAndKeys) {
  // Apart from the endianness line the expected text is the same for both orders, so a value left
  // unswapped would show up as a different number.
  for (bool bigEndian : {false, true}) {
    const std::vector<uint8_t> file = buildAnimationFile(goldenAnimation(bigEndian));
    const std::string expected = std::string("ZentAnimAnim:          golden.anim\n") +
                                 " Endianness:           " + (bigEndian ? "BigEndian" : "LittleEndian") + "\n" +
                                 " Size:                 " + std::to_string(file.size()) + " bytes\n" +
                                 " Duration:             0.066667\n"
                                 " Buffer Size:          0\n"
                                 " Sample Frequency:     30.000000\n"
                                 " Number of Joints:     2\n"
                                 " Number of Channels:   1\n"
                                 " Number of Frames:     3\n"
                                 " Number of Frame Sets: 2\n"
                                 " Locomotion Delta:     Available\n"
                                 "   Quat:    0.000000,  0.600000,  0.000000,  0.800000\n"
                                 "   Trans:   1.500000, -2.000000,  3.250000\n"
                                 "\n"
                                 " Number of ConstantR:  1 (None)\n"
                                 "0 \n"
                                 " Number of ConstantT  0 (Bitpacked)\n"
                                 "\n"
                                 " Number of ConstantS  0 (None)\n"
                                 "\n"
                                 " Number of ConstantU  1 (None)\n"
                                 "0 \n"
                                 " Number of AnimatedR  0 (None)\n"
                                 "\n"
                                 " Number of AnimatedT  1 (Bitpacked)\n"
                                 "0 \n"
                                 " Number of AnimatedS  0 (None)\n"
                                 "\n"
                                 " Number of AnimatedU  0 (None)\n"
                                 "\n"
                                 " Partial Weight Data:  Available\n"
                                 "  Joint[0]: 0xff\n"
                                 "  Joint[1]: 0x0\n"
                                 "  Channel[0]: 0x80\n"
                                 "\n"
                                 " KeyFrames:\n"
                                 "  Joint[0]:\n"
                                 "   Quat:   0.000000,  0.000000,  0.000000,  1.000000 : 0.000000 \n"
                                 "   Trans:  1.000000,  2.000000,  3.000000 : 0.000000 \n"
                                 "   Trans:  1.500000,  2.000000,  3.000000 : 0.033333 \n"
                                 "   Trans:  2.000000,  2.000000,  3.000000 : 0.066667 (Stepped)\n"
                                 "   Trans:  2.500000,  2.000000, -3.000000 : 0.066667 \n"
                                 "\n"
                                 "\n"
                                 "  Channel[0]:\n"
                                 "   Value:  0.250000 : 0.000000 \n"
                                 "\n";
    // The whole text is compared, so spacing, trailing blanks and empty lines are part of the
    // expected format.
    EXPECT_EQ(dump(file, sceneSkeleton(2, 1), false), expected);
  }
}

TEST(AnimationDump, SkeletonMismatchAndEulerLines) {
  // The dump compares the counts itself; the reader would have refused a
  // mismatch, so the image is patched after reading.
  const std::vector<uint8_t> file = buildAnimationFile(goldenAnimation(false));
  const Skeleton skeleton = sceneSkeleton(2, 1);
  LoadedAnimation loaded;
  readAnimationBinary(file.data(), file.size(), skeleton, loaded);
  // A second skeleton with changed counts goes to the printer only. The one used for reading must
  // match the file, or loading would fail before the dump starts.
  Skeleton other = sceneSkeleton(2, 1);
  other.numJoints = 5;
  other.numUserChannels = 4;
  CapturedMessages messages;
  Zent::Decompiler::printAnimation("golden.anim", file.size(), loaded, other, false, true);
  // The number printed is the animation's own count, not the 5 of the skeleton.
  EXPECT_NE(messages.out().find(" Number of Joints:     2 Skeleton Mismatch\n"), std::string::npos);
  EXPECT_NE(messages.out().find(" Number of Channels:   1 Skeleton Mismatch\n"), std::string::npos);
  // The Euler line follows its quaternion line and repeats the time. The identity rotation gives
  // three zero angles.
  EXPECT_NE(messages.out().find("   Quat:   0.000000,  0.000000,  0.000000,  1.000000 : 0.000000 \n"
                                "   Euler:  0.000000,  0.000000,  0.000000 : 0.000000\n"),
            std::string::npos)
      << messages.out();
}

TEST(AnimationDump, DecoderFailureEndsTheDumpAfterTheWeights) {
  std::vector<uint8_t> file = buildAnimationFile(goldenAnimation(false));
  LoadedAnimation loaded;
  const Skeleton skeleton = sceneSkeleton(2, 1);
  readAnimationBinary(file.data(), file.size(), skeleton, loaded);
  // Sixteen bytes hold 128 bits: the first value ends at bit 96, while the second would need bits
  // up to 192. Damaging the loaded data and not the file lets the reader succeed, so the failure
  // comes from decoding.
  loaded.frameSets[0].intraValues[TrackKind::Translation].bits.resize(16);  // 96-bit values: the second one is cut
  CapturedMessages messages;
  EXPECT_THROW(Zent::Decompiler::printAnimation("golden.anim", file.size(), loaded, skeleton, false, false),
               std::runtime_error);
  // The weights are already out when the exception arrives, but not even the heading of the keys.
  // Decoding therefore has to finish before the key section starts; printing keys while decoding
  // them would break this.
  EXPECT_NE(messages.out().find("  Channel[0]: 0x80\n\n"), std::string::npos);
  EXPECT_EQ(messages.out().find("KeyFrames"), std::string::npos);
}

TEST(QuaternionToEuler, IdentityQuarterTurnAboutXAndRoundingPastOne) {
  float angles[3];
  const float identity[4] = {0, 0, 0, 1};
  // The identity must give exact zeros, so no tolerance is used.
  Zent::Decompiler::quaternionToEulerXYZ(identity, angles);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_EQ(angles[1], 0.0f);
  EXPECT_EQ(angles[2], 0.0f);

  const float quarterX[4] = {0.7071068f, 0, 0, 0.7071068f};
  Zent::Decompiler::quaternionToEulerXYZ(quarterX, angles);
  // The components are rounded square roots of one half, so X only comes close to pi/2. Y and Z
  // involve products with zero and stay exact.
  EXPECT_NEAR(angles[0], 1.570796f, 1e-6f);
  EXPECT_EQ(angles[1], 0.0f);
  EXPECT_EQ(angles[2], 0.0f);

  // 2(wy - zx) just above 1 from rounding is limited to 1: Y = pi/2, not NaN.
  float v = 0.7071068f;
  while ((v * v) * 2.0f <= 1.0f) v = std::nextafter(v, 1.0f);
  // For this quaternion the sine of Y is 2 * v * v, which the loop above has pushed past 1 by the
  // smallest possible steps. asin of such a value would be NaN.
  const float pastOne[4] = {0, v, 0, v};
  Zent::Decompiler::quaternionToEulerXYZ(pastOne, angles);
  // The expected angle is computed in double and then rounded to float, so the result must be the
  // float nearest to pi/2.
  EXPECT_EQ(angles[1], static_cast<float>(std::asin(1.0)));
  // Negating y flips the sign of the sine and so tests the lower limit of -1.
  const float pastMinusOne[4] = {0, -v, 0, v};
  Zent::Decompiler::quaternionToEulerXYZ(pastMinusOne, angles);
  EXPECT_EQ(angles[1], static_cast<float>(std::asin(-1.0)));
}

TEST(QuaternionToEuler, UsesTheQuaternionAsStoredWithoutNormalising) {
  // Half a unit quarter turn about Y: e = 2wy = 0.5, so Y = asin(0.5), not pi/2.
  const float q[4] = {0, 0.5f, 0, 0.5f};
  float angles[3];
  Zent::Decompiler::quaternionToEulerXYZ(q, angles);
  // The expected angle is about 0.5236. Scaling q to unit length first would give a sine of 1 and
  // an angle of about 1.5708.
  EXPECT_EQ(angles[1], static_cast<float>(std::asin(0.5)));
}

}  // namespace
