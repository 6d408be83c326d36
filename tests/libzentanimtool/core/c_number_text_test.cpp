// Option numbers as the C library reads them: a table of cases worked out by
// hand, and, where GNU libc is the C library, random texts compared with its
// strtod and strtol (value bits and characters used).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "libzentanimtool/core/c_number_text.h"

namespace {

using Zent::Tools::readDouble;
using Zent::Tools::readLong;

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

TEST(CNumberText, DoublesAsTheCLibraryReadsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
    size_t used;
  };
  const Case cases[] = {
      {"0.001", 0.001, 5},
      {"  \t-2.5e1xyz", -25.0, 9},
      {"+.5", 0.5, 3},
      {"5.", 5.0, 2},
      {"1e", 1.0, 1},       // an exponent needs digits
      {"1e+", 1.0, 1},
      {"1E-2", 0.01, 4},
      {".", 0.0, 0},
      {"+-1", 0.0, 0},
      {"abc", 0.0, 0},
      {"", 0.0, 0},
      {"0x1.8p1", 3.0, 7},
      {"-0X.8", -0.5, 5},
      {"0x", 0.0, 1},       // the number 0, then an "x"
      {"0xg", 0.0, 1},
      {"0x1p", 1.0, 3},
      {"inf", inf, 3},
      {"-Infinity", -inf, 9},
      {"infinit", inf, 3},
      {"1e400", inf, 5},
      {"-1e-400", -0.0, 7},
      {"0x1p-1075", 0.0, 9},  // half the smallest subnormal: ties to even, 0
      {"0x1.0000001p-1075", 0x1p-1074, 17},
      {"2.4703282292062328e-324", 0x1p-1074, 23},  // just above half of it
      {"9007199254740993", 9007199254740992.0, 16},  // 2^53 + 1: ties to even
      {"0.30000000000000004", 0.30000000000000004, 19},
  };
  for (const Case& c : cases) {
    size_t used = 99;
    const double value = readDouble(c.text, &used);
    EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(CNumberText, NaNsKeepTheirSignAndPayload) {
  struct Case {
    const char* text;
    uint64_t bits;
    size_t used;
  };
  const Case cases[] = {
      {"nan", 0x7FF8000000000000u, 3},
      {"-NaN", 0xFFF8000000000000u, 4},
      {"nan(0x5)", 0x7FF8000000000005u, 8},
      {"nan(17)", 0x7FF8000000000011u, 7},
      {"nan(017)", 0x7FF800000000000Fu, 8},   // octal
      {"nan(08)", 0x7FF8000000000000u, 7},    // not a whole number: no payload
      {"nan(abc_1)", 0x7FF8000000000000u, 10},
      {"nan(1", 0x7FF8000000000000u, 3},      // no closing parenthesis: "nan" only
      {"nan(1 )", 0x7FF8000000000000u, 3},
      {"nan(0xFFFFFFFFFFFFFFFFF)", 0x7FFFFFFFFFFFFFFFu, 24},  // saturated, then masked
  };
  for (const Case& c : cases) {
    size_t used = 99;
    EXPECT_EQ(bitsOf(readDouble(c.text, &used)), c.bits) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(CNumberText, LongsHaveSixtyFourBitsEverywhere) {
  struct Case {
    const char* text;
    int64_t value;
    size_t used;
  };
  const Case cases[] = {
      {"4096", 4096, 4},
      {"  -12abc", -12, 5},
      {"+7", 7, 2},
      {"4294967296", 4294967296LL, 10},  // beyond a 32-bit long
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), 19},
      {"9223372036854775808", std::numeric_limits<int64_t>::max(), 19},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), 20},
      {"-99999999999999999999999", std::numeric_limits<int64_t>::min(), 24},
      {"0x10", 0, 1},
      {"1.5", 1, 1},
      {"-", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    size_t used = 99;
    EXPECT_EQ(readLong(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

#if defined(__GLIBC__)
// Texts of the characters that matter to the grammar, in random order and
// length, and random decimal numbers of many digits near rounding ties.
std::string randomText(std::mt19937& random) {
  static const char alphabet[] = "0123456789.eEpPxX+- \tabcdfinftyINFTYAN()_";
  const int kind = static_cast<int>(random() % 4);
  std::string text;
  if (kind == 0) {
    const size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    return text;
  }
  if (kind == 1) {
    // A long decimal: up to 40 digits, a point somewhere, an exponent.
    const size_t digits = 1 + random() % 40;
    for (size_t i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    text.insert(random() % (text.size() + 1), ".");
    text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    return (random() & 1 ? "-" : "") + text;
  }
  if (kind == 2) {
    // A hexadecimal with up to 20 digits and a binary exponent.
    text = random() & 1 ? "0x" : "0X";
    const size_t digits = 1 + random() % 20;
    for (size_t i = 0; i < digits; ++i) text += "0123456789abcdefABCDEF"[random() % 22];
    if (random() & 1) text.insert(2 + random() % (text.size() - 1), ".");
    text += "p" + std::to_string(static_cast<int>(random() % 2300) - 1150);
    return text;
  }
  // A double printed exactly, then nudged at its last digits.
  const double value = std::bit_cast<double>((static_cast<uint64_t>(random()) << 32) | random());
  if (!std::isfinite(value)) return "1";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(random() % 20), value);
  return buffer;
}

TEST(CNumberText, RandomTextsReadAsGlibcReadsThem) {
  std::mt19937 random(2024);
  for (int i = 0; i < 300000; ++i) {
    const std::string text = randomText(random);
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    size_t used = 99;
    const double value = readDouble(text, &used);
    ASSERT_EQ(bitsOf(value), bitsOf(expected)) << '"' << text << '"';
    ASSERT_EQ(used, static_cast<size_t>(end - text.c_str())) << '"' << text << '"';
    const long expectedLong = std::strtol(text.c_str(), &end, 10);
    ASSERT_EQ(readLong(text, &used), expectedLong) << '"' << text << '"';
    ASSERT_EQ(used, static_cast<size_t>(end - text.c_str())) << '"' << text << '"';
  }
}
#endif

}  // namespace
