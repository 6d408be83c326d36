// The tools' own printf: cases worked out by hand (the choices the C
// standard leaves to the library are the GNU C library's), and, where that
// is the C library, random values in every conversion the tools print
// compared with its vsnprintf character for character.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libzentanimtool/core/printf_text.h"

namespace {

// Starts from an empty string, so the result is exactly what appendPrintf adds. Being variadic, it
// applies the usual promotions: a float arrives as a double, a char or short as an int.
std::string format(const char* spec, ...) {
  va_list args;
  va_start(args, spec);
  std::string text;
  Zent::Tools::appendPrintf(text, spec, args);
  va_end(args);
  return text;
}

TEST(PrintfText, FloatingConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(format("%f", 1.5), "1.500000");
  EXPECT_EQ(format("% f", 1.5), " 1.500000");
  EXPECT_EQ(format("% f", -0.0), "-0.000000");
  EXPECT_EQ(format("%3.2f", 3.14159), "3.14");
  EXPECT_EQ(format("%3.2f", 0.125), "0.12");   // the exact binary value is a tie: to even
  // Also an exact tie, but here the even neighbour lies above: 0.375 goes to 0.38, where 0.125
  // went down to 0.12.
  EXPECT_EQ(format("%3.2f", 0.375), "0.38");
  EXPECT_EQ(format("%.0f", 0.5), "0");
  EXPECT_EQ(format("%.0f", 2.5), "2");
  EXPECT_EQ(format("%.0f", 3.5), "4");
  EXPECT_EQ(format("%.1f", 0.05), "0.1");     // 0.05 is a little above 1/20
  // Zero padding goes between the sign and the digits, and the sign counts towards the width: -1.5
  // fills eight places as -001.500.
  EXPECT_EQ(format("%08.3f|%-8.1f|%+.1f", -1.5, 2.25, 2.0), "-001.500|2.2     |+2.0");
  EXPECT_EQ(format("%g", 100000.0), "100000");
  // With the default precision of 6, %g turns to exponent form once the decimal exponent reaches 6
  // or falls below -4, hence the pairs on either side of both limits.
  EXPECT_EQ(format("%g", 1000000.0), "1e+06");
  EXPECT_EQ(format("%g", 0.0001), "0.0001");
  EXPECT_EQ(format("%g", 0.00001), "1e-05");
  EXPECT_EQ(format("%g", 0.5), "0.5");
  // Nine significant digits expose the float's own value, which the widening to double keeps.
  EXPECT_EQ(format("%.9g", 0.1f), "0.100000001");
  // The # flag keeps the trailing zeros %g would strip, and below it keeps the point in "2.e+00"
  // although no digit follows.
  EXPECT_EQ(format("%#g", 1.0), "1.00000");
  EXPECT_EQ(format("%#.3g", 1e10), "1.00e+10");
  EXPECT_EQ(format("%.0e|%#.0e|%E", 12345.0, 2.0, 1.0), "1e+04|2.e+00|1.000000E+00");
  EXPECT_EQ(format("%e", 1e-310), "1.000000e-310");
  EXPECT_EQ(format("%f|%f|%f|%f", nan, -nan, inf, -inf), "nan|-nan|inf|-inf");
  // The 0 flag does not apply to infinities and NaNs: -inf in width 5 is padded with a space.
  EXPECT_EQ(format("%+f|% g|%05f|%-5F|", nan, inf, -inf, nan), "+nan| inf| -inf|NAN  |");
  EXPECT_EQ(format("%f", 1e20), "100000000000000000000.000000");
}

TEST(PrintfText, IntegerStringAndOtherConversions) {
  EXPECT_EQ(format("%8d|%-8d|%08d|%+d|% d", 42, 42, -42, 42, 42), "      42|42      |-0000042|+42| 42");
  // A zero printed with precision 0 gives no digits at all, so nothing stands between the two
  // bars.
  EXPECT_EQ(format("%.3d|%.0d|%5.3d", 7, 0, -7), "007|| -007");
  EXPECT_EQ(format("%u|%x|%X|%08X|%#x|%#o|%o", 4000000000u, 255u, 255u, 0xABCDu, 255u, 8u, 8u),
            "4000000000|ff|FF|0000ABCD|0xff|010|10");
  // The length modifiers narrow the promoted int: 300 - 256 = 44 for hhd, 65537 - 65536 = 1 for
  // hu.
  EXPECT_EQ(format("%llu|%lld|%zu|%hhd|%hu", 18446744073709551615ull, -9223372036854775807ll - 1, size_t{12345},
                   300, 65537),
            "18446744073709551615|-9223372036854775808|12345|44|1");
  EXPECT_EQ(format("[%5s|%-5s|%.2s|%c|%3c]", "ab", "ab", "abc", 'x', 'y'), "[   ab|ab   |ab|x|  y]");
  // Each * takes an int from the arguments ahead of the value it formats; the last one is a
  // precision.
  EXPECT_EQ(format("%*d|%-*d|%.*f", 4, 1, 4, 2, 2, 1.0), "   1|2   |1.00");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
}

#if defined(__GLIBC__)
std::string glibcFormat(const char* spec, ...) {
  va_list args;
  va_start(args, spec);
  char buffer[1024];
  // vsnprintf returns the full length even when it truncates, so n is a valid length only while
  // the text fits. The longest here, a double near the maximum with %.12f, needs about 323
  // characters.
  const int n = std::vsnprintf(buffer, sizeof buffer, spec, args);
  va_end(args);
  return std::string(buffer, static_cast<size_t>(n));
}

// Doubles from every kind of bit pattern, floats widened (as the dumps print
// them), values near decimal ties, and the special ones.
double randomValue(std::mt19937_64& random) {
  switch (random() % 5) {
    case 0: return std::bit_cast<double>(random());
    case 1: return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(random())));
    // Fractions with a power of two below, such as 1/8 = 0.125, which land exactly on decimal
    // ties.
    case 2: return std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 20));
    // Thousandths from -1000 to 999.999.
    case 3: return (static_cast<double>(random() % 2000000) - 1000000) / 1000.0;
    default: {
      const double specials[] = {0.0, -0.0, 0.5, 1.5, 2.5, 1e-5, 1e5, 1e6, 9.9999995, 0.00001, 99999.95,
                                 std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()};
      return specials[random() % (sizeof specials / sizeof specials[0])];
    }
  }
}

TEST(PrintfText, RandomValuesPrintAsGlibcPrintsThem) {
  const char* specs[] = {"%f", "% f", "%3.2f", "%g", "%.9g", "%.6g", "%12.6f", "%.4f", "%.1f", "%e",
                         "%+.3e", "%-12g|", "%010.3f", "%#g", "%.0f", "%G", "%.17g", "%.12f", "% .2e", "%#.0f"};
  std::mt19937_64 random(99);
  for (int i = 0; i < 400000; ++i) {
    const double value = randomValue(random);
    // The formats take turns, 20000 values for each of the twenty.
    const char* spec = specs[i % (sizeof specs / sizeof specs[0])];
    ASSERT_EQ(format(spec, value), glibcFormat(spec, value)) << spec << " " << std::hexfloat << value;
  }
  const char* integerSpecs[] = {"%d", "%8d", "%-5d|", "%+.3d", "%x", "%#X", "%08u", "%o", "%#o", "% d"};
  for (int i = 0; i < 100000; ++i) {
    const int value = static_cast<int>(random());
    const char* spec = integerSpecs[i % (sizeof integerSpecs / sizeof integerSpecs[0])];
    ASSERT_EQ(format(spec, value), glibcFormat(spec, value)) << spec << " " << value;
  }
}

// Every float, widened to double as the dumps and the report print them, in
// their conversions (a long run: scripts/compare-float-math.sh).
TEST(PrintfText, DISABLED_EveryFloatPrintsAsGlibcPrintsIt) {
  const char* specs[] = {"% f", "%f", "%3.2f", "%g"};
  // hardware_concurrency may return 0, which would start no worker and let the test pass
  // unchecked.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // One counter per worker, each written by its owner alone, so no lock is needed; they are read
  // only after the joins.
  std::vector<uint64_t> mismatches(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // The counter has 64 bits because a 32-bit one would wrap and never pass the limit. With 4
      // threads, worker 1 takes 1, 5, 9 and so on.
      for (uint64_t bits = t; bits <= 0xFFFFFFFFu; bits += threads) {
        const double value = std::bit_cast<float>(static_cast<uint32_t>(bits));
        for (const char* spec : specs)
          if (format(spec, value) != glibcFormat(spec, value)) ++mismatches[t];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  uint64_t total = 0;
  for (uint64_t m : mismatches) total += m;
  EXPECT_EQ(total, 0u);
  std::printf("%llu of 4 x 4294967296 conversions differ\n", static_cast<unsigned long long>(total));
}
#endif

}  // namespace
