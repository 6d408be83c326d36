#include "libzentanimtool/encoding/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Zent::Tools {
namespace {

uint32_t bitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

float floatOf(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

constexpr float INF = std::numeric_limits<float>::infinity();

TEST(Smallest3, EncodesTheWorkedExamples) {
  struct Case {
    const char* name;
    float q[4];
    uint64_t word;
  };
  const Case cases[] = {
      {"identity", {0, 0, 0, 1}, 0x3FFF7FFEFFFFull},
      {"negated identity is negated first", {0, 0, 0, -1}, 0x3FFF7FFEFFFFull},
      {"ties keep the first index, which is positive",
       {0.5f, -0.5f, 0.5f, -0.5f},
       uint64_t{4798} << 32 | uint64_t{27968} << 17 | uint64_t{4798} << 2 | 0},
      {"a largest component of -0.0 does not negate", {-0.0f, 0, 0, 0}, 0x3FFF7FFEFFFCull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeSmallest3(c.q), c.word) << c.name;
  }
}

TEST(Smallest3, DecodingRebuildsTheDroppedComponent) {
  float q[4];
  decodeSmallest3(0x3FFF7FFEFFFFull, q);
  const float stored = (16383.0f - 16383.5f) / 23169.767578125f;
  EXPECT_EQ(q[0], stored);
  EXPECT_EQ(q[1], stored);
  EXPECT_EQ(q[2], stored);
  EXPECT_EQ(q[3], std::sqrt(((1.0f - stored * stored) - stored * stored) - stored * stored));

  // A negative largest component comes back as the negated quaternion.
  const float r[4] = {0.0f, 0.6f, 0.0f, -0.8f};
  decodeSmallest3(encodeSmallest3(r), q);
  EXPECT_NEAR(q[0], 0.0f, 1e-4f);
  EXPECT_NEAR(q[1], -0.6f, 1e-4f);
  EXPECT_NEAR(q[2], 0.0f, 1e-4f);
  EXPECT_NEAR(q[3], 0.8f, 1e-4f);
  EXPECT_EQ(encodeSmallest3(r) & 3u, 3u);

  // Bit 47 is ignored; squares above 1 give NaN (no clamping).
  decodeSmallest3(uint64_t{1} << 47 | 0x7FFFull << 32 | 0x7FFFull << 17 | 0x7FFFull << 2 | 1, q);
  EXPECT_TRUE(std::isnan(q[1]));
  EXPECT_EQ(q[0], (32767.0f - 16383.5f) / 23169.767578125f);
}

TEST(ComponentEncoding, WorkedExamples) {
  struct Case {
    ComponentFormat format;
    float x;
    uint32_t field;  // as stored, cut to the field width
    float decoded;
  };
  const Case cases[] = {
      {{1, 4, 5}, 1.5f, 240, 1.5f},
      {{1, 0, 7}, 0.5f, 63, 63.0f / 127.0f},
      {{1, 0, 7}, -0.5f, 0xC1, -63.0f / 127.0f},
      {{0, 0, 16}, 1.0f, 65535, 1.0f},
      {{0, 0, 16}, 1.5f, 65535, 1.0f},
      {{0, 0, 16}, -0.25f, 0, 0.0f},
      {{1, 0, 16}, -1.0f, 0x10001, -1.0f},
      {{1, 0, 16}, 2.0f, 0xFFFF, 1.0f},
      {{1, 8, 23}, 0.0f, 0, 0.0f},
      {{1, 8, 23}, -0.0f, 0x80000000u, -0.0f},
      {{0, 8, 23}, -0.0f, 0, 0.0f},
      {{1, 7, 23}, -0.0f, 0, floatOf(64u << 23)},
      {{1, 1, 3}, 0.0f, 0, 1.0f},
      {{0, 1, 1}, 1.75f, 1, 1.5f},                  // truncated, never rounded
      {{1, 1, 2}, 100.0f, 7, 3.5f},                 // saturates to the largest magnitude
      {{1, 1, 2}, -100.0f, 15, -3.5f},              // ... with its sign
      {{1, 1, 2}, -0.25f, 0, 1.0f},                 // too small: 0 even when negative
      {{0, 8, 23}, -2.5f, bitsOf(2.5f), 2.5f},      // no sign bit: the magnitude
      {{0, 0, 8}, -0.5f, 0, 0.0f},                  // no sign bit, fixed point: 0
      {{0, 0, 0}, 123.0f, 0, 0.0f},
      {{1, 0, 0}, -123.0f, 0, 0.0f},
      {{1, 8, 23}, 0.1f, bitsOf(0.1f), 0.1f},       // (1, 8, 23) is an IEEE single
      {{1, 8, 23}, -INF, bitsOf(-INF), -INF},
      {{1, 0, 31}, 1.0f, 0x80000000u, -1.0f},       // 2^31 - 1 rounds up to 2^31
      {{0, 0, 31}, 1.0f, 0, 0.0f},                  // 2^31 does not fit 31 bits
      {{0, 0, 24}, 1.0f, 0xFFFFFF, 1.0f},
      {{0, 0, 25}, 1.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const ComponentFormat& f = c.format;
    SCOPED_TRACE(testing::Message() << "(" << f.signBits << ", " << f.exponentBits << ", " << f.mantissaBits
                                    << ") x = " << c.x);
    const uint32_t field = cutToWidth(encodeComponent(f, c.x), f);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(bitsOf(decodeComponent(f, field)), bitsOf(c.decoded));
  }
}

TEST(ComponentEncoding, NegativeFixedPointFieldsCarryTheirTwosComplement) {
  EXPECT_EQ(encodeComponent({1, 0, 7}, -0.5f), static_cast<uint32_t>(-63));
  EXPECT_EQ(encodeComponent({1, 0, 16}, -1.0f), static_cast<uint32_t>(-65535));
  // The decoder extends the sign from bit m whatever lies above it.
  EXPECT_EQ(decodeComponent({1, 0, 7}, 0xC1), decodeComponent({1, 0, 7}, static_cast<uint32_t>(-63)));
}

TEST(ComponentEncoding, FormatsNoFileHoldsStayDefined) {
  // Counts beyond the valid ones must neither crash nor shift out of range
  // (the sanitizer build checks the shifts), and a decoded value still
  // depends only on the bits a file would store.
  const ComponentFormat formats[] = {{1, 8, 31}, {1, 15, 31}, {1, 0, 40}, {3, 9, 24}, {1, 0, 32}, {0, 2, 30}};
  for (const ComponentFormat& f : formats) {
    for (const float x : {0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e-30f, INF, std::nanf("")}) {
      for (const uint32_t field : {encodeComponent(f, x), 0xFFFFFFFFu}) {
        const float decoded = decodeComponent(f, field);
        const float again = decodeComponent(f, cutToWidth(field, f));
        EXPECT_TRUE(bitsOf(decoded) == bitsOf(again) || (std::isnan(decoded) && std::isnan(again)))
            << f.signBits << "," << f.exponentBits << "," << f.mantissaBits << " field " << field;
      }
    }
  }
}

TEST(PackingSpecWord, PacksAndUnpacks) {
  const PackingSpec starting = startingPackingSpec(TrackKind::Rotation);
  EXPECT_EQ(packSpecWord(starting), 0xC5F17C5Cu);
  EXPECT_EQ(unpackSpecWord(0xC5F17C5Cu), starting);

  const PackingSpec specs[] = {
      {3, {{0, 0, 10}, {1, 0, 10}, {0, 1, 0}}},
      {2, {{1, 0, 31}, {0, 0, 0}, {1, 8, 0}}},
      startingPackingSpec(TrackKind::User),
  };
  for (const PackingSpec& spec : specs) {
    EXPECT_EQ(unpackSpecWord(packSpecWord(spec)), spec);
    EXPECT_TRUE(isValidPackingSpec(spec));
  }
  EXPECT_EQ(packSpecWord(specs[0]), (10u << 22) | ((1u << 9 | 10u) << 12) | ((1u << 5) << 2) | 3u);
}

TEST(PackingSpecWord, ValidityFollowsTheCountLimits) {
  struct Case {
    ComponentFormat format;
    bool valid;
  };
  const Case cases[] = {
      {{1, 8, 23}, true}, {{1, 0, 31}, true}, {{0, 0, 0}, true},   {{1, 9, 0}, false},
      {{1, 8, 24}, false}, {{0, 1, 24}, false}, {{1, 15, 31}, false}, {{2, 0, 0}, false},
  };
  for (const Case& c : cases) {
    PackingSpec spec;
    spec.components[1] = c.format;
    EXPECT_EQ(isValidPackingSpec(spec), c.valid) << c.format.exponentBits << " " << c.format.mantissaBits;
  }
  EXPECT_FALSE(isValidPackingSpec(unpackSpecWord(0xFFFFFFFFu)));
  PackingSpec dropped;
  dropped.droppedComponent = 4;
  EXPECT_FALSE(isValidPackingSpec(dropped));
}

TEST(PackedValues, RotationsStoreTheThreeOtherComponentsWithTheDroppedOnePositive) {
  const PackingSpec spec = startingPackingSpec(TrackKind::Rotation);
  PackingSpec dropY = spec;
  dropY.droppedComponent = 1;
  const float q[4] = {0.48f, -0.6f, 0.0f, 0.64f};
  uint32_t fields[3];
  encodePacked(TrackKind::Rotation, dropY, q, fields);
  EXPECT_EQ(fields[0], bitsOf(-0.48f));
  EXPECT_EQ(fields[1], bitsOf(-0.0f));
  EXPECT_EQ(fields[2], bitsOf(-0.64f));
  float decoded[4];
  decodePacked(TrackKind::Rotation, dropY, fields, decoded);
  EXPECT_EQ(decoded[0], -0.48f);
  EXPECT_EQ(decoded[3], -0.64f);
  const float x = -0.48f, w = -0.64f;
  EXPECT_EQ(decoded[1], std::sqrt(1.0f - ((x * x + 0.0f) + w * w)));

  // Squares summing above 1 leave 0 in the dropped slot.
  const uint32_t large[3] = {bitsOf(0.8f), bitsOf(0.8f), bitsOf(0.0f)};
  decodePacked(TrackKind::Rotation, spec, large, decoded);
  EXPECT_EQ(decoded[0], 0.0f);
}

TEST(PackedValues, UserValuesUseOnlyTheFirstComponent) {
  PackingSpec spec = startingPackingSpec(TrackKind::User);
  spec.components[0] = {1, 0, 7};
  EXPECT_EQ(valueWidth(TrackKind::User, spec), 8u);
  EXPECT_EQ(valueWidth(TrackKind::Translation, startingPackingSpec(TrackKind::Translation)), 96u);

  BitWriter writer;
  const float values[2][4] = {{-0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}};
  for (const auto& v : values) writePacked(writer, TrackKind::User, spec, v);
  writer.flush();
  EXPECT_EQ(writer.bytes(), (std::vector<uint8_t>{0xC1, 0x3F}));

  BitReader reader(writer.bytes());
  float decoded[4] = {9, 9, 9, 9};
  readPacked(reader, TrackKind::User, spec, decoded);
  EXPECT_EQ(decoded[0], -63.0f / 127.0f);
  EXPECT_EQ(decoded[1], 0.0f);
  EXPECT_EQ(decoded[3], 0.0f);
}

TEST(PackedValues, TranslationsRoundTripThroughTheBitStream) {
  const PackingSpec spec = {3, {{0, 0, 10}, {1, 0, 10}, {0, 1, 0}}};
  const float value[4] = {0.5f, -0.25f, 2.0f, 1.0f};
  BitWriter writer;
  writePacked(writer, TrackKind::Translation, spec, value);
  EXPECT_EQ(writer.bitCount(), valueWidth(TrackKind::Translation, spec));
  writer.flush();
  BitReader reader(writer.bytes());
  float decoded[4];
  readPacked(reader, TrackKind::Translation, spec, decoded);
  EXPECT_EQ(decoded[0], 511.0f / 1023.0f);
  EXPECT_EQ(decoded[1], -255.0f / 1023.0f);
  EXPECT_EQ(decoded[2], 2.0f);
  EXPECT_EQ(decoded[3], 1.0f);
}

}  // namespace
}  // namespace Zent::Tools
