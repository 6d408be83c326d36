// Numbers in COLLADA text become correctly rounded floats, also when the
// text arrives in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "libzentanimtool/import/collada/number_text.h"

namespace {

using Zent::Collada::FloatListParser;
using Zent::Collada::parseFloats;

// Decimal texts of many shapes: 1 to 9 significant digits, with and without
// a point, signs, leading zeros and exponents.
std::vector<std::string> sampleNumbers() {
  // The fixed seed gives the same numbers on every run, so a mismatch can be reproduced.
  std::mt19937 random(1234);
  std::vector<std::string> numbers = {"0", "-0", "+1.5", "1e-45", "1e-50", "-1e-50", "3.4028234e38", "16777217",
                                      "0.1", "0.0000001", "5.", ".5", "-.25e-3", "1E3", "0.30000001192092896"};
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    int digits = 1 + static_cast<int>(random() % 9);
    // Any value below 10^digits, so the text may be shorter than the number of digits drawn.
    unsigned long mantissa = random() % static_cast<unsigned long>(std::pow(10.0, digits));
    // Ranges from -1 to digits + 1. The point is inserted only when it falls inside the text: 1
    // turns "123" into "1.23" and 0 gives ".123", while other values leave an integer.
    int point = static_cast<int>(random() % (digits + 3)) - 1;
    // Runs from -30 to 29. Even 999999999e29 is just under 1e38, so no sample leaves the float
    // range and the parser must accept them all.
    int exponent = static_cast<int>(random() % 60) - 30;
    const char* sign = random() % 2 ? "-" : "";
    std::string m = std::to_string(mantissa);
    if (point >= 0 && point < static_cast<int>(m.size()))
      m = m.substr(0, static_cast<size_t>(point)) + '.' + m.substr(static_cast<size_t>(point));
    if (random() % 4 == 0) {
      std::snprintf(text, sizeof text, "%s%se%d", sign, m.c_str(), exponent);
    } else {
      std::snprintf(text, sizeof text, "%s%s", sign, m.c_str());
    }
    numbers.push_back(text);
  }
  return numbers;
}

TEST(ColladaNumbers, CorrectlyRoundedLikeStrtof) {
  std::vector<std::string> numbers = sampleNumbers();
  std::string text;
  // Alternates between a newline and a space with a tab, so separators of one and of several
  // characters both occur.
  for (const std::string& n : numbers) text += n + (n.size() % 3 == 0 ? "\n" : " \t");
  std::vector<float> parsed;
  ASSERT_EQ(parseFloats(text, parsed), "");
  ASSERT_EQ(parsed.size(), numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    // strtof is the reference, and the comparison below is by bytes so that "-0" and the
    // underflowing "-1e-50" must keep their sign.
    float expected = std::strtof(numbers[i].c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&parsed[i], &expected, sizeof expected), 0)
        << numbers[i] << ": " << parsed[i] << " vs " << expected;
  }
}

// Numbers printed from doubles: halfway points between two floats (and
// numbers within a few units of the 17th digit of them), exponents of every
// size, up to 20 significant digits, values at the ends of the float range.
std::vector<std::string> numbersNearTies() {
  // The 64-bit generator is needed because the values below take 53 random bits at a time.
  std::mt19937_64 random(99);
  // 16777217 is 2^24 + 1, exactly halfway between the floats 16777216 and 16777218. Ties go to the
  // even mantissa, which gives 16777216.
  std::vector<std::string> numbers = {"16777217", "1.6777217e7", "167772170e-1", "33554434", "33554435", "3.3554435e7",
                                      "1.1754943508222875e-38", "1.1754942e-38", "3.4028235e38", "3.40282356e38",
                                      "1.00000005960464477539", "0.500000029802322387695", "9.99999e-9", "-9.99999e-9",
                                      "12345678901234567890", "1234567890123456789e-19", "7e22", "7e-22", "7e23"};
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    // A float well inside the normal range, then the halfway point to its successor.
    const float f = std::ldexp(static_cast<float>(random() % (1u << 24)) / 16777216.0f + 0.5f,
                               static_cast<int>(random() % 120) - 60);
    // A point halfway between two neighbouring floats needs one bit more than a float has, so the
    // double holds it exactly. For f = 1 it is 1 + 2^-24. The target 2f + 1 is above f, so
    // nextafter steps upwards.
    const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f + 1.0f))) / 2.0;
    const double value = random() % 3 == 0 ? halfway : std::ldexp(static_cast<double>(random() >> 11), -53) * 
                                                           std::pow(10.0, static_cast<double>(random() % 40) - 20.0);
    // The digits are often too few to print the halfway point in full, so the text lands just
    // above or below it and has to round to the matching side.
    const int digits = 6 + static_cast<int>(random() % 15);  // 6 to 20 significant digits
    const char* format = random() % 2 ? "%s%.*e" : "%s%.*g";
    std::snprintf(text, sizeof text, format, random() % 2 ? "-" : "", digits - 1, value);
    numbers.push_back(text);
  }
  return numbers;
}

TEST(ColladaNumbers, CorrectlyRoundedNearTiesAndWithExponents) {
  const std::vector<std::string> numbers = numbersNearTies();
  std::string text;
  for (const std::string& n : numbers) text += n + "\n";
  std::vector<float> parsed;
  ASSERT_EQ(parseFloats(text, parsed), "");
  ASSERT_EQ(parsed.size(), numbers.size());
  size_t mismatches = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const float expected = std::strtof(numbers[i].c_str(), nullptr);
    // Prints only the first nine mismatches but counts them all, since a broken parser could fail
    // on a great many of the numbers.
    if (std::memcmp(&parsed[i], &expected, sizeof expected) != 0 && ++mismatches < 10) {
      ADD_FAILURE() << numbers[i] << ": " << parsed[i] << " vs " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(ColladaNumbers, PiecesGiveTheSameNumbers) {
  // Starts and ends with blanks and mixes separators, signs and exponents, so piece borders fall
  // inside numbers as well as between them.
  std::string text = "  1.25 -3.5e2\n0.0001 7 \t 8.125e-3 -0 42  ";
  std::vector<float> whole;
  ASSERT_EQ(parseFloats(text, whole), "");
  // With pieces of one character "-3.5e2" arrives in six parts. Longer pieces move the borders to
  // other places.
  for (size_t pieceSize = 1; pieceSize < text.size(); ++pieceSize) {
    std::vector<float> pieces;
    FloatListParser parser(pieces);
    for (size_t start = 0; start < text.size(); start += pieceSize) parser.feed(std::string_view(text).substr(start, pieceSize));
    // Only finish() tells the parser that no more text follows. Until then a number at the end of
    // a piece may still go on in the next one.
    parser.finish();
    EXPECT_EQ(parser.problem(), "");
    EXPECT_EQ(pieces, whole) << "pieces of " << pieceSize;
  }
}

TEST(ColladaNumbers, BadTokens) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // Values are numbered from zero. Hexadecimal is refused although strtof would read it, and a
  // comma does not separate numbers. NaN and infinity get a message of their own, apart from text
  // that is no number. 1e39 is too large and is an error, while the tiny 1e-50 is accepted above.
  const Case cases[] = {
      {"1 2 x", "value 2 'x' is not a number"},
      {"1 0x10", "value 1 '0x10' is not a number"},
      {"1,5", "value 0 '1,5' is not a number"},
      {"nan", "value 0 'nan' is not a finite number"},
      {"1 -inf", "value 1 '-inf' is not a finite number"},
      {"1e39", "value 0 '1e39' is out of the float range"},
      {"+-1", "value 0 '+-1' is not a number"},
  };
  for (const Case& c : cases) {
    std::vector<float> values;
    EXPECT_EQ(parseFloats(c.text, values), c.problem) << c.text;
  }
}

}  // namespace
