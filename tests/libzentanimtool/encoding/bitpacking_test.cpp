#include "libzentanimtool/encoding/bitpacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "libzentanimtool/encoding/component_round_trip.h"
#include "support/reference_packing_search.h"
#include "support/test_support.h"

namespace Zent::Tools {
namespace {

using Value = std::array<float, 4>;
using Format = ComponentFormat;

uint32_t bitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

std::vector<AnimationKey> keysOf(const std::vector<Value>& values) {
  std::vector<AnimationKey> keys;
  for (const Value& v : values) {
    AnimationKey key;
    std::memcpy(key.value, v.data(), sizeof key.value);
    keys.push_back(key);
  }
  return keys;
}

std::optional<PackingSpec> search(const std::vector<Value>& values, PackingSpec start, float tolerance,
                                  bool rotation) {
  try {
    findPackingSpec(values, start, tolerance, rotation);
    return start;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::vector<Value> ramp(float yOfX(float), float z) {
  std::vector<Value> values;
  for (int i = 0; i <= 10; ++i) {
    const float x = static_cast<float>(i) / 10.0f;
    values.push_back({x, yOfX(x), z, 1.0f});
  }
  return values;
}

TEST(PassesTolerance, JudgesTheValueAsStored) {
  // 1.0 in 30 unsigned fixed-point bits becomes 2^30, which the field cannot hold.
  const std::vector<Value> one = {{1.0f, 0, 0, 1}};
  PackingSpec spec = startingPackingSpec(TrackKind::Translation);
  spec.components[0] = {0, 0, 30};
  EXPECT_FALSE(passesTolerance(one, spec, 0.5f, false));
  spec.components[0] = {0, 0, 24};
  EXPECT_TRUE(passesTolerance(one, spec, 0.0f, false));
}

TEST(PassesTolerance, AnErrorEqualToTheToleranceIsWithin) {
  const std::vector<Value> values = {{1.75f, 0, 0, 1}};
  const PackingSpec spec = {3, {{0, 1, 1}, {0, 0, 0}, {0, 0, 0}}};  // 1.75 is stored as 1.5
  EXPECT_TRUE(passesTolerance(values, spec, 0.25f, false));
  EXPECT_FALSE(passesTolerance(values, spec, 0.2499f, false));
  EXPECT_TRUE(passesTolerance(std::vector<Value>{}, spec, -1.0f, false));
  EXPECT_TRUE(passesTolerance(keysOf(values), spec, 0.25f, false));
}

TEST(FindPackingSpec, WorkedExamples) {
  const auto zero = [](float) { return 0.0f; };
  const auto half = [](float x) { return -x / 2.0f; };
  const Value identity = {0, 0, 0, 1};
  struct Case {
    const char* name;
    TrackKind kind;
    std::vector<Value> values;
    float tolerance;
    PackingSpec expected;
  };
  const Case cases[] = {
      {"no keys, rotation", TrackKind::Rotation, {}, 0.001f, {0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"no keys, translation", TrackKind::Translation, {}, 0.001f, {3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"no keys, negative tolerance", TrackKind::User, {}, -1.0f, {3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"user key 1.0", TrackKind::User, {{1.0f, 0, 0, 0}}, 0.001f, {3, {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}}}},
      {"ramp, tolerance 0", TrackKind::Translation, ramp(zero, 0.0f), 0.0f, {3, {{0, 8, 23}, {0, 0, 0}, {0, 0, 0}}}},
      {"ramp, tolerance 0.001", TrackKind::Translation, ramp(zero, 0.0f), 0.001f,
       {3, {{0, 0, 10}, {0, 0, 0}, {0, 0, 0}}}},
      {"(x, -x/2, 2, 1)", TrackKind::Translation, ramp(half, 2.0f), 0.001f, {3, {{0, 0, 10}, {1, 0, 10}, {0, 1, 0}}}},
      {"identity rotations", TrackKind::Rotation, {identity, identity}, 0.001f, {3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"identity rotations, tolerance 0", TrackKind::Rotation, {identity}, 0.0f,
       {3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    PackingSpec spec = startingPackingSpec(c.kind);
    findPackingSpec(c.values, spec, c.tolerance, c.kind == TrackKind::Rotation);
    EXPECT_EQ(packSpecWord(spec), packSpecWord(c.expected)) << c.name;
    EXPECT_EQ(spec.droppedComponent, c.expected.droppedComponent) << c.name;
  }
}

TEST(FindPackingSpec, ZerosGoToAnEmptyFormatForEveryTolerance) {
  const std::vector<Value> zeros(5, Value{0, 0, 0, 1});
  for (const float tolerance : {0.0f, 1e-6f, 0.001f, 1.0f}) {
    PackingSpec spec = startingPackingSpec(TrackKind::Translation);
    findPackingSpec(zeros, spec, tolerance, false);
    EXPECT_EQ(valueWidth(TrackKind::Translation, spec), 0u) << tolerance;
  }
}

TEST(FindPackingSpec, NegativeToleranceCannotBeMet) {
  for (const bool rotation : {true, false}) {
    ZentTest::CapturedMessages messages;
    PackingSpec spec = startingPackingSpec(rotation ? TrackKind::Rotation : TrackKind::Scale);
    const PackingSpec before = spec;
    try {
      findPackingSpec(keysOf({{0, 0, 0, 1}}), spec, -0.001f, rotation);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "libzentanimtool_bitpacking(541)");
    }
    EXPECT_EQ(messages.err(), "Error: unable to compress channel, tolerance is too low\n");
    EXPECT_EQ(spec, before);
  }
}

TEST(FindPackingSpec, ChosenSpecsPassAndNeverGrow) {
  // A rotation half a turn about a tilted axis, sampled densely.
  std::vector<Value> values;
  for (int i = 0; i < 60; ++i) {
    const float angle = static_cast<float>(i) * 0.05f;
    const float s = std::sin(angle / 2.0f);
    values.push_back({0.6f * s, 0.0f, -0.8f * s, std::cos(angle / 2.0f)});
  }
  PackingSpec spec = startingPackingSpec(TrackKind::Rotation);
  findPackingSpec(keysOf(values), spec, 0.001f, true);
  EXPECT_TRUE(passesTolerance(values, spec, 0.001f, true));
  EXPECT_LT(valueWidth(TrackKind::Rotation, spec), 48u);
  for (const Format& f : spec.components) {
    EXPECT_LE(f.signBits, 1u);
    EXPECT_LE(f.width(), 32u);
  }
}

// Values that exercise every path of the search: full and tiny magnitudes,
// signs, exact zeros, repeats and, now and then, values that are not finite.
std::vector<Value> randomValues(std::mt19937& random, TrackKind kind, size_t count) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 19);
  const float scale = std::ldexp(1.0f, std::uniform_int_distribution<int>(-12, 6)(random));
  const bool nonFinite = pick(random) == 0;
  std::vector<Value> values;
  for (size_t i = 0; i < count; ++i) {
    if (!values.empty() && pick(random) < 2) {
      values.push_back(values[random() % values.size()]);
      continue;
    }
    Value v = {unit(random), unit(random), unit(random), unit(random)};
    for (float& c : v) {
      const int p = pick(random);
      if (p == 0) c = 0.0f;
      if (p == 1) c = -0.0f;
      if (p == 2) c *= 1e-6f;
    }
    if (kind == TrackKind::Rotation) {
      const float length = std::sqrt(((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) + v[3] * v[3]);
      if (length > 0) {
        for (float& c : v) c *= 1.0f / length;
      }
    } else if (kind == TrackKind::User) {
      v = {v[0] * scale, 0, 0, 0};
    } else {
      for (float& c : v) c *= scale;
      v[3] = kind == TrackKind::Scale || pick(random) < 15 ? 1.0f : 0.0f;
    }
    if (nonFinite && pick(random) < 3) {
      const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::nanf("")};
      v[random() % (kind == TrackKind::User ? 1 : 4)] = odd[random() % 3];
    }
    values.push_back(v);
  }
  return values;
}

// Any valid spec: the search may also start from a spec that already fails.
PackingSpec randomSpec(std::mt19937& random) {
  PackingSpec spec;
  for (Format& f : spec.components) {
    f.signBits = random() % 2;
    f.exponentBits = random() % 9;
    f.mantissaBits = random() % (f.exponentBits == 0 ? 32 : 24);
  }
  spec.droppedComponent = random() % 4;
  return spec;
}

TEST(FindPackingSpec, MatchesTheStraightforwardSearch) {
  std::mt19937 random(20240611u);
  const TrackKind kinds[] = {TrackKind::Rotation, TrackKind::Translation, TrackKind::Scale, TrackKind::User};
  const float tolerances[] = {0.0f, -0.001f, 1e-6f, 1e-4f, 0.001f, 0.01f, 0.1f, 2.0f};
  const size_t counts[] = {1, 2, 7, 40, 300};
  ZentTest::CapturedMessages quiet;
  int failures = 0;
  for (const TrackKind kind : kinds) {
    const bool rotation = kind == TrackKind::Rotation;
    for (const float tolerance : tolerances) {
      for (const size_t count : counts) {
        for (int round = 0; round < 5; ++round) {
          const std::vector<Value> values = randomValues(random, kind, count);
          const PackingSpec start = round < 3 ? startingPackingSpec(kind) : randomSpec(random);
          const std::optional<PackingSpec> expected = ZentTest::referencePackingSearch(values, start, tolerance, rotation);
          const std::optional<PackingSpec> actual = search(values, start, tolerance, rotation);
          const bool same = expected.has_value() == actual.has_value() && (!expected || *expected == *actual);
          EXPECT_TRUE(same) << "kind " << static_cast<int>(kind) << " tolerance " << tolerance << " count " << count
                            << " round " << round;
          if (!same && ++failures > 5) return;
        }
      }
    }
  }
}

TEST(ComponentRoundTrip, EqualsEncodingCuttingAndDecoding) {
  std::mt19937 random(7u);
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 1.5f, 1.75f, 2.0f, 1e-30f, -1e-38f, 1e38f,
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::nanf(""), -std::nanf("")};
  for (int i = 0; i < 300; ++i) {
    uint32_t bits = static_cast<uint32_t>(random());
    float x;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(x);
    values.push_back(std::uniform_real_distribution<float>(-1.1f, 1.1f)(random));
  }
  for (uint32_t s = 0; s <= 1; ++s) {
    for (uint32_t e = 0; e <= 8; ++e) {
      for (uint32_t m = 0; m <= (e == 0 ? 31u : 23u); ++m) {
        const Format format = {s, e, m};
        const ComponentRoundTrip roundTrip(format);
        for (const float x : values) {
          const float expected = decodeComponent(format, cutToWidth(encodeComponent(format, x), format));
          ASSERT_EQ(bitsOf(roundTrip(x)), bitsOf(expected)) << s << " " << e << " " << m << " x bits " << bitsOf(x);
        }
      }
    }
  }
}

}  // namespace
}  // namespace Zent::Tools

namespace Zent::Tools {
namespace {

// Rotations whose small components sit on the edges the float forms tell
// apart (zeros, subnormals, the first and last exponent each form keeps and
// their neighbours), with the large component of either sign, so that every
// dropped component is negative for some keys; list lengths of every
// remainder modulo four.
TEST(FindPackingSpec, MatchesTheStraightforwardSearchOnEdgeValues) {
  std::vector<float> edges = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, -1e-39f,
                              std::numeric_limits<float>::min(), 0.5f, -0.25f, 0.7f};
  for (uint32_t e = 1; e <= 8; ++e) {
    const int first = 128 - (1 << (e - 1));
    for (const int biased : {first - 1, first, first + 1, 126, 125}) {
      if (biased <= 0 || biased > 126) continue;
      const float x = std::ldexp(1.0f, biased - 127);
      edges.push_back(x);
      edges.push_back(-std::nextafter(x, 0.0f));
      edges.push_back(std::nextafter(x, 1.0f));
    }
  }
  std::mt19937 random(31u);
  ZentTest::CapturedMessages quiet;
  int failures = 0;
  for (const size_t count : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 13u, 64u, 301u}) {
    for (const float tolerance : {0.0f, 1e-6f, 1e-4f, 0.001f, 0.01f}) {
      std::vector<Value> values;
      for (size_t i = 0; i < count; ++i) {
        Value v;
        const uint32_t large = random() % 4;
        float square = 0.0f;
        for (uint32_t k = 0; k < 4; ++k) {
          if (k == large) continue;
          v[k] = edges[random() % edges.size()] * (random() % 2 == 0 ? 1.0f : 0.5f);
          square += v[k] * v[k];
        }
        const float rest = std::sqrt(std::max(0.0f, 1.0f - square));
        v[large] = random() % 2 == 0 ? rest : -rest;
        values.push_back(v);
      }
      for (const TrackKind kind : {TrackKind::Rotation, TrackKind::Translation}) {
        const bool rotation = kind == TrackKind::Rotation;
        const PackingSpec start = startingPackingSpec(kind);
        const std::optional<PackingSpec> expected = ZentTest::referencePackingSearch(values, start, tolerance, rotation);
        const std::optional<PackingSpec> actual = search(values, start, tolerance, rotation);
        const bool same = expected.has_value() == actual.has_value() && (!expected || *expected == *actual);
        EXPECT_TRUE(same) << "count " << count << " tolerance " << tolerance << " rotation " << rotation;
        if (!same && ++failures > 5) return;
      }
    }
  }
}

}  // namespace
}  // namespace Zent::Tools
