// The inner loops of the packing search against one-key-at-a-time loops
// written here: the same first failing key for every stretch [begin, end)
// (so lists whose length is not a multiple of four and stretches that start
// inside a block are covered), with and without a change filter, and the
// four-lane round trip equal to the scalar one for every format.
#include "libzentanimtool/encoding/packing_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "libzentanimtool/encoding/component_round_trip.h"

namespace Zent::Tools {
namespace {

using Format = ComponentFormat;

uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }
float floatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// Values at the edges the round trips tell apart: zeros of both signs,
// subnormals, the first and last biased exponent each float form keeps and
// their neighbours, the largest finite values, and plain values.
std::vector<float> edgeValues() {
  std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(), floatOf(0x007FFFFFu),
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), 1.0f, -1.0f, 0.5f, 0.70710678f, -0.3f};
  for (uint32_t e = 1; e <= 8; ++e) {
    const uint32_t first = 128 - (1u << (e - 1));
    const uint32_t last = first + (1u << e) - 1;
    for (const uint32_t biased : {first - 1, first, first + 1, last - 1, last, last + 1}) {
      if (biased == 0 || biased >= 255) continue;
      values.push_back(floatOf(biased << 23));
      values.push_back(floatOf(biased << 23 | 0x7FFFFFu));
      values.push_back(-floatOf(biased << 23 | 0x2AAAAAu));
    }
  }
  return values;
}

// Edge values, random finite bit patterns and values within a unit quaternion's range.
std::vector<float> randomValues(std::mt19937& random, size_t count) {
  const std::vector<float> edges = edgeValues();
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<float> values;
  while (values.size() < count) {
    switch (random() % 3) {
      case 0:
        values.push_back(edges[random() % edges.size()]);
        break;
      case 1: {
        const float x = floatOf(static_cast<uint32_t>(random()));
        if (std::isfinite(x)) values.push_back(x);
        break;
      }
      default:
        values.push_back(unit(random));
    }
  }
  return values;
}

// Every format the search tries, and a few it never does (the plain definition serves those).
std::vector<Format> allFormats() {
  std::vector<Format> formats;
  for (uint32_t s = 0; s <= 1; ++s) {
    for (uint32_t e = 0; e <= 8; ++e) {
      for (uint32_t m = 0; m <= (e == 0 ? 31u : 23u); ++m) formats.push_back({s, e, m});
    }
  }
  formats.push_back({2, 3, 5});
  formats.push_back({0, 8, 24});
  return formats;
}

#if defined(__SSE2__)
TEST(ComponentRoundTrip, FourLanesEqualTheScalarRoundTrip) {
  std::mt19937 random(11u);
  std::vector<float> values = randomValues(random, 400);
  const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::nanf(""), -std::nanf("")};
  values.insert(values.begin() + 5, std::begin(odd), std::end(odd));
  while (values.size() % 4 != 0) values.push_back(0.25f);
  for (const Format& format : allFormats()) {
    const ComponentRoundTrip roundTrip(format);
    for (size_t i = 0; i < values.size(); i += 4) {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, roundTrip(_mm_loadu_ps(values.data() + i)));
      for (size_t lane = 0; lane < 4; ++lane) {
        ASSERT_EQ(bitsOf(lanes[lane]), bitsOf(roundTrip(values[i + lane])))
            << format.signBits << " " << format.exponentBits << " " << format.mantissaBits << " x bits "
            << bitsOf(values[i + lane]);
      }
    }
  }
}
#endif

// The rotation error of one key, component `narrowed` decoded through roundTrip.
float rotationKeyError(const RotationKeyColumns& keys, uint32_t narrowed, const ComponentRoundTrip& roundTrip,
                       size_t i) {
  const float r = roundTrip(keys.stored[i]);
  const float rr = r * r;
  const float a = keys.squareA[i];
  const float b = keys.squareB[i];
  float square = narrowed == 0 ? (rr + a) + b : narrowed == 1 ? (a + rr) + b : (a + b) + rr;
  square = std::min(square, 1.0f);
  const float w = std::sqrt(1.0f - square);
  const float difference = std::max({keys.difference[i], std::fabs(keys.valueAtSlot[i] - r),
                                     std::fabs(keys.valueDropped[i] - w)});
  const float sum =
      std::max({keys.sum[i], std::fabs(keys.valueAtSlot[i] + r), std::fabs(keys.valueDropped[i] + w)});
  return std::min(difference, sum);
}

struct Columns {
  std::array<std::vector<float>, 7> data;
  std::vector<uint32_t> bits;

  RotationKeyColumns view() const {
    return {data[0].data(), data[1].data(), data[2].data(), data[3].data(),
            data[4].data(), data[5].data(), data[6].data()};
  }
};

// Keys near the tolerance: about a third of them fail a typical format.
Columns randomColumns(std::mt19937& random, size_t count) {
  Columns columns;
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> small(0.0f, 0.02f);
  columns.data[0] = randomValues(random, count);
  for (size_t i = 0; i < count; ++i) {
    const float x = columns.data[0][i];
    const float nearby = std::fabs(x) <= 1.0f ? x + small(random) - 0.01f : unit(random);
    columns.data[1].push_back(random() % 4 == 0 ? unit(random) : nearby);
    const float a = unit(random) * 0.5f;
    const float b = unit(random) * 0.5f;
    const float rest = 1.0f - (a * a + b * b + x * x);
    // The dropped component of a unit quaternion, of either sign, now and then off.
    const float dropped = rest >= 0.0f && random() % 4 != 0 ? std::sqrt(rest) + small(random) - 0.01f : unit(random);
    columns.data[2].push_back(random() % 3 == 0 ? -dropped : dropped);
    columns.data[3].push_back(random() % 8 == 0 ? 0.0f : a * a);
    columns.data[4].push_back(b * b);
    columns.data[5].push_back(small(random));
    columns.data[6].push_back(random() % 5 == 0 ? small(random) : 1.0f + small(random));
    columns.bits.push_back(bitsOf(x));
  }
  return columns;
}

TEST(FirstFailingRotationKey, IsTheFirstFailingKeyOfEveryStretch) {
  std::mt19937 random(5u);
  const Format formats[] = {{1, 8, 23}, {1, 5, 10}, {1, 3, 4}, {0, 4, 6}, {1, 0, 9}, {0, 0, 7}, {1, 0, 0}, {2, 3, 5}};
  const float tolerances[] = {0.0f, 0.001f, 0.01f, 0.05f, 0.5f};
  size_t judged = 0;
  size_t failing = 0;
  for (const size_t count : {1u, 3u, 4u, 5u, 8u, 13u, 31u}) {
    for (int round = 0; round < 4; ++round) {
      const Columns columns = randomColumns(random, count);
      const RotationKeyColumns keys = columns.view();
      const KeyChangeFilter filters[] = {{columns.bits.data(), 1u << 13, 1, 254},
                                         {columns.bits.data(), 0, 112, 31},
                                         {columns.bits.data(), 1u << 20, 120, 15}};
      for (const Format& format : formats) {
        const ComponentRoundTrip roundTrip(format);
        for (const float tolerance : tolerances) {
          for (uint32_t narrowed = 0; narrowed < 3; ++narrowed) {
            for (size_t i = 0; i < count; ++i) failing += rotationKeyError(keys, narrowed, roundTrip, i) > tolerance;
            judged += count;
            for (int filterIndex = -1; filterIndex < 3; ++filterIndex) {
              const KeyChangeFilter* filter = filterIndex < 0 ? nullptr : &filters[filterIndex];
              for (size_t begin = 0; begin <= count; ++begin) {
                for (size_t end = begin; end <= count; ++end) {
                  size_t expected = end;
                  for (size_t i = begin; i < end && expected == end; ++i) {
                    const bool candidate = filter == nullptr || filter->changes(i);
                    if (candidate && rotationKeyError(keys, narrowed, roundTrip, i) > tolerance) expected = i;
                  }
                  const size_t actual =
                      firstFailingRotationKey(keys, narrowed, roundTrip, tolerance, begin, end, filter);
                  ASSERT_EQ(actual, expected) << "count " << count << " stretch " << begin << " " << end
                                              << " narrowed " << narrowed << " filter " << filterIndex
                                              << " tolerance " << tolerance;
                }
              }
            }
          }
        }
      }
    }
  }
  // Keys must both pass and fail often enough for the comparison to mean something.
  EXPECT_GT(failing, judged / 10);
  EXPECT_LT(failing, judged * 9 / 10);
}

// The table's columns against each key's values worked out here, for every
// dropped and narrowed component and list lengths of every remainder
// modulo four; the dropped component is negative for about half the keys.
TEST(RotationKeyTable, HoldsEachKeysStoredAndFixedParts) {
  std::mt19937 random(17u);
  const Format formats[][2] = {{{1, 8, 23}, {1, 8, 23}}, {{1, 4, 7}, {0, 3, 5}}, {{1, 0, 9}, {0, 0, 6}}};
  for (const size_t count : {1u, 4u, 6u, 11u}) {
    const std::vector<float> pool = randomValues(random, count * 4);
    std::vector<std::array<float, 4>> values(count);
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0; j < 4; ++j) values[i][j] = pool[i * 4 + j];
    }
    for (const auto& pair : formats) {
      const ComponentRoundTrip first(pair[0]);
      const ComponentRoundTrip second(pair[1]);
      for (uint32_t dropped = 0; dropped < 4; ++dropped) {
        for (uint32_t narrowed = 0; narrowed < 3; ++narrowed) {
          RotationKeyTable table;
          table.prepare(values, dropped, narrowed, first, second);
          const RotationKeyColumns& keys = table.columns();
          // The slots of the three stored components, in order.
          std::vector<uint32_t> slots;
          for (uint32_t slot = 0; slot < 4; ++slot) {
            if (slot != dropped) slots.push_back(slot);
          }
          std::vector<uint32_t> fixed;
          for (uint32_t j = 0; j < 3; ++j) {
            if (j != narrowed) fixed.push_back(slots[j]);
          }
          for (size_t i = 0; i < count; ++i) {
            const std::array<float, 4>& v = values[i];
            const float sign = v[dropped] < 0 ? -1.0f : 1.0f;
            const float a = first(sign * v[fixed[0]]);
            const float b = second(sign * v[fixed[1]]);
            const float difference = std::max({0.0f, std::fabs(v[fixed[0]] - a), std::fabs(v[fixed[1]] - b)});
            const float sum = std::max({0.0f, std::fabs(v[fixed[0]] + a), std::fabs(v[fixed[1]] + b)});
            const float expected[7] = {sign * v[slots[narrowed]], v[slots[narrowed]], v[dropped], a * a, b * b,
                                       difference, sum};
            const float* columns[7] = {keys.stored, keys.valueAtSlot, keys.valueDropped, keys.squareA,
                                       keys.squareB, keys.difference, keys.sum};
            for (size_t c = 0; c < 7; ++c) {
              ASSERT_EQ(bitsOf(columns[c][i]), bitsOf(expected[c]))
                  << "column " << c << " key " << i << " of " << count << " dropped " << dropped << " narrowed "
                  << narrowed;
            }
            ASSERT_EQ(table.storedBits()[i], bitsOf(keys.stored[i]));
          }
        }
      }
    }
  }
}

// A key marked proven passes under every float form between the two ends.
// The keys are quaternion-like (each stored component is the value at its
// slot, or its negation when the dropped component is negative, and the
// dropped component is near what the others leave), so that many are proven
// and the check means something.
TEST(ProveRotationKeys, MarkedKeysPassEveryFormBetweenTheEnds) {
  std::mt19937 random(23u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const std::vector<float> edges = edgeValues();
  size_t marked = 0;
  size_t judged = 0;
  for (const size_t count : {3u, 8u, 13u, 64u}) {
    Columns columns;
    for (size_t i = 0; i < count; ++i) {
      const float x = random() % 4 == 0 ? edges[random() % edges.size()] : unit(random);
      const float a = unit(random) * 0.5f;
      const float b = unit(random) * 0.5f;
      const float rest = 1.0f - ((a * a + b * b) + x * x);
      const float dropped = rest > 0.0f ? std::sqrt(rest) : 0.0f;
      const bool negated = random() % 2 == 0;
      const float slot = negated ? -x : x;
      columns.data[0].push_back(x);
      columns.data[1].push_back(random() % 8 == 0 ? unit(random) : slot);
      columns.data[2].push_back(negated ? -dropped : dropped);
      columns.data[3].push_back(a * a);
      columns.data[4].push_back(b * b);
      columns.data[5].push_back(random() % 4 == 0 ? 0.004f : 0.0f);
      columns.data[6].push_back(1.0f);
      columns.bits.push_back(bitsOf(x));
    }
    const RotationKeyColumns keys = columns.view();
    for (const uint32_t s : {0u, 1u}) {
      for (const uint32_t e : {2u, 5u, 8u}) {
        for (const auto& [wide, narrow] : {std::pair{23u, 12u}, std::pair{14u, 9u}, std::pair{9u, 3u}, std::pair{6u, 6u}}) {
          for (const float tolerance : {0.0f, 0.0005f, 0.005f, 0.05f}) {
            for (uint32_t narrowed = 0; narrowed < 3; ++narrowed) {
              std::vector<uint32_t> proven(count, 12345u);
              proveRotationKeys(keys, narrowed, {s, e, wide}, {s, e, narrow}, tolerance, count, proven.data());
              for (size_t i = 0; i < count; ++i) {
                ASSERT_TRUE(proven[i] == 0u || proven[i] == ~0u) << proven[i];
                judged += 1;
                if (proven[i] == 0) continue;
                ++marked;
                for (uint32_t m = narrow; m <= wide; ++m) {
                  const ComponentRoundTrip roundTrip(Format{s, e, m});
                  ASSERT_LE(rotationKeyError(keys, narrowed, roundTrip, i), tolerance)
                      << "key " << i << " of " << count << " format " << s << " " << e << " " << m << " proven for "
                      << wide << " to " << narrow << " narrowed " << narrowed;
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(marked, judged / 10);
  EXPECT_LT(marked, judged * 4 / 5);
}

TEST(KeyChangeFilter, LetsThroughTheKeysWithTheCutBitOrOutsideTheRange) {
  const uint32_t bits[] = {0x00000000u, 0x3F800000u, 0x3F802000u, 0x3C000000u, 0x3B800000u, 0x80000000u, 0x43800000u, 0x44000000u};
  // Biased exponents kept: 120 to 135; the cut bit is bit 13.
  const KeyChangeFilter filter = {bits, 1u << 13, 120, 15};
  const bool expected[] = {true, false, true, false, true, true, false, true};
  for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(filter.changes(i), expected[i]) << i;
}

TEST(FirstFailingValue, IsTheFirstValueOutsideTheToleranceInEveryStretch) {
  std::mt19937 random(9u);
  for (const size_t count : {1u, 4u, 7u, 12u, 29u}) {
    const std::vector<float> values = randomValues(random, count);
    for (const Format& format : allFormats()) {
      const ComponentRoundTrip roundTrip(format);
      for (const float tolerance : {0.0f, 1e-6f, 0.01f, 1.0f}) {
        for (size_t begin = 0; begin <= count; ++begin) {
          for (size_t end = begin; end <= count; end += 3) {
            size_t expected = end;
            for (size_t i = begin; i < end && expected == end; ++i) {
              if (std::fabs(values[i] - roundTrip(values[i])) > tolerance) expected = i;
            }
            ASSERT_EQ(firstFailingValue(values.data(), roundTrip, tolerance, begin, end), expected)
                << "count " << count << " stretch " << begin << " " << end << " format " << format.signBits << " "
                << format.exponentBits << " " << format.mantissaBits;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace Zent::Tools
