// The float functions against the C library they reproduce. Where that
// library is the reference (GNU libc on x86-64 with FMA, where the tools
// were first built), every function is compared with it bit for bit over a
// sample of every float (the exhaustive run over all 2^32 inputs is the
// disabled test below, run by scripts/compare-float-math.sh). Elsewhere the
// checks are those that need no reference: the software and the instruction
// form of the fused multiply-add agree, and the identities every sine and
// arc tangent keeps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "libzentanimtool/core/float_math.h"
#include "libzentanimtool/core/fused_multiply_add.h"

namespace {

using namespace Zent::Tools;

uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }
float floatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

#if defined(__GLIBC__) && defined(__x86_64__)
// The reference: GNU libc 2.36 chooses its FMA code on a processor that has
// FMA; on one without, it gives other bits, which these functions do not.
bool referenceAvailable() {
  __builtin_cpu_init();
  return __GLIBC__ == 2 && __GLIBC_MINOR__ == 36 && __builtin_cpu_supports("fma");
}
#define ZENT_SKIP_WITHOUT_REFERENCE() \
  if (!referenceAvailable()) GTEST_SKIP() << "the reference is GNU libc 2.36 on an x86-64 processor with FMA"
#else
#define ZENT_SKIP_WITHOUT_REFERENCE() GTEST_SKIP() << "the reference is GNU libc 2.36 on x86-64"
#endif

// Counts the inputs (bit patterns first, first + stride, ...) where a
// function and the C library differ, on every core.
struct Mismatches {
  uint64_t count = 0;
  uint32_t firstInput = 0;
};

template <class Compare>
Mismatches countMismatches(uint64_t first, uint64_t last, uint64_t stride, Compare differs) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Mismatches> found(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (uint64_t bits = first + t * stride; bits <= last; bits += threads * stride) {
        if (differs(static_cast<uint32_t>(bits))) {
          if (found[t].count == 0) found[t].firstInput = static_cast<uint32_t>(bits);
          ++found[t].count;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  Mismatches total;
  for (const Mismatches& m : found) {
    if (m.count > 0 && total.count == 0) total.firstInput = m.firstInput;
    total.count += m.count;
  }
  return total;
}

#if defined(__GLIBC__) && defined(__x86_64__)
bool sinDiffers(uint32_t bits) {
  const float x = floatOf(bits);
  return bitsOf(sinFloat(x)) != bitsOf(::sinf(x));
}
bool sinCosDiffers(uint32_t bits) {
  const float x = floatOf(bits);
  float s, c, refS, refC;
  sinCosFloat(x, s, c);
  ::sincosf(x, &refS, &refC);
  return bitsOf(s) != bitsOf(refS) || bitsOf(c) != bitsOf(refC);
}
bool acosDiffers(uint32_t bits) {
  const float x = floatOf(bits);
  return bitsOf(acosFloat(x)) != bitsOf(::acosf(x));
}
bool asinDiffers(uint32_t bits) {
  const float x = floatOf(bits);
  return bitsOf(asinOfFloat(x)) != bitsOf(static_cast<float>(::asin(static_cast<double>(x))));
}
// atan2 has two inputs: y runs over the sample, x is drawn from the bits of y.
float partnerOf(uint32_t bits) {
  uint32_t mixed = bits * 0x9E3779B1u;
  mixed ^= mixed >> 15;
  return floatOf(mixed * 0x85EBCA77u);
}
bool atan2Differs(uint32_t bits) {
  const float y = floatOf(bits), x = partnerOf(bits);
  return bitsOf(atan2Float(y, x)) != bitsOf(::atan2f(y, x)) || bitsOf(atan2Float(x, y)) != bitsOf(::atan2f(x, y));
}
bool atan2OfFloatsDiffers(uint32_t bits) {
  const float y = floatOf(bits), x = partnerOf(bits);
  const auto reference = [](float a, float b) {
    return bitsOf(static_cast<float>(::atan2(static_cast<double>(a), static_cast<double>(b))));
  };
  return bitsOf(atan2OfFloats(y, x)) != reference(y, x) || bitsOf(atan2OfFloats(x, y)) != reference(x, y);
}

// The software form of the fused multiply-add against the instruction (which
// the comparisons above use on a processor with FMA).
bool softwareDiffers(uint32_t bits) {
  const float x = floatOf(bits);
  float s, c, softS, softC;
  sinCosFloat(x, s, c);
  sinCosFloatSoftware(x, softS, softC);
  return bitsOf(sinFloat(x)) != bitsOf(sinFloatSoftware(x)) || bitsOf(s) != bitsOf(softS) ||
         bitsOf(c) != bitsOf(softC);
}

// A prime stride visits every exponent and sign and every low-bit pattern.
constexpr uint64_t SAMPLE_STRIDE = 4099;
constexpr uint64_t ALL = 0xFFFFFFFFu;

TEST(FloatMath, SineMatchesTheCLibraryOnASampleOfEveryFloat) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  const Mismatches m = countMismatches(0, ALL, SAMPLE_STRIDE, sinDiffers);
  EXPECT_EQ(m.count, 0u) << "first at input bits 0x" << std::hex << m.firstInput;
}

TEST(FloatMath, SineAndCosineMatchTheCLibraryOnASampleOfEveryFloat) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  const Mismatches m = countMismatches(0, ALL, SAMPLE_STRIDE, sinCosDiffers);
  EXPECT_EQ(m.count, 0u) << "first at input bits 0x" << std::hex << m.firstInput;
}

TEST(FloatMath, ArcCosineMatchesTheCLibraryOnASampleOfEveryFloat) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  const Mismatches m = countMismatches(0, ALL, SAMPLE_STRIDE, acosDiffers);
  EXPECT_EQ(m.count, 0u) << "first at input bits 0x" << std::hex << m.firstInput;
}

TEST(FloatMath, ArcTangentMatchesTheCLibraryOnASampleOfEveryFloat) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  const Mismatches m = countMismatches(0, ALL, SAMPLE_STRIDE, atan2Differs);
  EXPECT_EQ(m.count, 0u) << "first at input bits 0x" << std::hex << m.firstInput;
}

TEST(FloatMath, DoubleArcSineAndArcTangentRoundedToFloatMatchTheCLibrary) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  Mismatches m = countMismatches(0, ALL, SAMPLE_STRIDE * 4, asinDiffers);
  EXPECT_EQ(m.count, 0u) << "asin: first at input bits 0x" << std::hex << m.firstInput;
  m = countMismatches(0, ALL, SAMPLE_STRIDE * 4, atan2OfFloatsDiffers);
  EXPECT_EQ(m.count, 0u) << "atan2: first at input bits 0x" << std::hex << m.firstInput;
}

// Every input: a few minutes on a few cores (scripts/compare-float-math.sh).
TEST(FloatMath, DISABLED_EveryFloatMatchesTheCLibrary) {
  ZENT_SKIP_WITHOUT_REFERENCE();
  struct Case {
    const char* name;
    bool (*differs)(uint32_t);
  };
  for (const Case& c : {Case{"sinf", sinDiffers}, Case{"sincosf", sinCosDiffers}, Case{"acosf", acosDiffers},
                        Case{"atan2f", atan2Differs}, Case{"(float) asin", asinDiffers},
                        Case{"(float) atan2", atan2OfFloatsDiffers},
                        Case{"sinf and sincosf, software fma", softwareDiffers}}) {
    const Mismatches m = countMismatches(0, ALL, 1, c.differs);
    EXPECT_EQ(m.count, 0u) << c.name << ": first at input bits 0x" << std::hex << m.firstInput;
    std::printf("%s: %llu of 4294967296 inputs differ\n", c.name, static_cast<unsigned long long>(m.count));
  }
}
#endif

// ------------------------------------------------------------------ no reference needed

TEST(FloatMath, SpecialValuesFollowTheCLibraryRules) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(bitsOf(sinFloat(0.0f)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(sinFloat(-0.0f)), bitsOf(-0.0f));
  EXPECT_TRUE(std::isnan(sinFloat(inf)));
  EXPECT_TRUE(std::isnan(sinFloat(nan)));
  float s, c;
  sinCosFloat(-0.0f, s, c);
  EXPECT_EQ(bitsOf(s), bitsOf(-0.0f));
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(acosFloat(1.0f), 0.0f);
  EXPECT_TRUE(std::isnan(acosFloat(1.0000001f)));
  EXPECT_EQ(bitsOf(atan2Float(0.0f, -1.0f)), bitsOf(floatOf(0x40490fdb)));  // π rounded to float
  EXPECT_EQ(bitsOf(atan2Float(-0.0f, 1.0f)), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(atan2OfFloats(-0.0f, -1.0f)), bitsOf(-floatOf(0x40490fdb)));
  EXPECT_EQ(bitsOf(asinOfFloat(-0.0f)), bitsOf(-0.0f));
  EXPECT_EQ(asinOfFloat(1.0f), floatOf(0x3fc90fdb));  // π/2 rounded to float
}

TEST(FloatMath, ValuesAreWithinTwoUlpsOfTheMathematicalOnes) {
  // Independent of the reference: double results, good to far below a float
  // ulp. (The library's float routines are accurate to within 2 ulps; the
  // double ones rounded to float to within one.)
  auto ulpsOff = [](float value, double exact) {
    const float rounded = static_cast<float>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return std::fabs(value - exact) / ulp;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-100.0f, 100.0f), unit(-1.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    const float x = angle(random), u = unit(random), v = unit(random);
    float s, c;
    sinCosFloat(x, s, c);
    EXPECT_EQ(bitsOf(s), bitsOf(sinFloat(x)));
    EXPECT_LE(ulpsOff(sinFloat(x), std::sin(static_cast<double>(x))), 2.0) << x;
    EXPECT_LE(ulpsOff(c, std::cos(static_cast<double>(x))), 2.0) << x;
    EXPECT_LE(ulpsOff(acosFloat(u), std::acos(static_cast<double>(u))), 2.0) << u;
    EXPECT_LE(ulpsOff(atan2Float(u, v), std::atan2(static_cast<double>(u), static_cast<double>(v))), 2.0) << u << " " << v;
    EXPECT_LE(ulpsOff(asinOfFloat(u), std::asin(static_cast<double>(u))), 1.0) << u;
    EXPECT_LE(ulpsOff(atan2OfFloats(u, v), std::atan2(static_cast<double>(u), static_cast<double>(v))), 1.0) << u << " " << v;
  }
}

TEST(FloatMath, SoftwareAndInstructionFusedMultiplyAddGiveTheSameBits) {
  // On a processor with FMA sinFloat uses the instruction; without, both are
  // the software form and the test compares it with itself.
  const Mismatches m = countMismatches(0, 0xFFFFFFFFu, 65521, [](uint32_t bits) {
    const float x = floatOf(bits);
    float s, c, softS, softC;
    sinCosFloat(x, s, c);
    sinCosFloatSoftware(x, softS, softC);
    return bitsOf(sinFloat(x)) != bitsOf(sinFloatSoftware(x)) || bitsOf(s) != bitsOf(softS) ||
           bitsOf(c) != bitsOf(softC);
  });
  EXPECT_EQ(m.count, 0u) << "first at input bits 0x" << std::hex << m.firstInput;
}

TEST(FusedMultiplyAdd, SoftwareRoundsOnceAsTheInstructionDoes) {
  // The product of two 27-bit numbers plus a value cancelling its top bits:
  // exact rounding is known by construction.
  const double a = 134217729.0;  // 2^27 + 1
  EXPECT_EQ(fusedMultiplyAddSoftware(a, a, -18014398509481984.0), 268435457.0);  // (2^27+1)² - 2^54
  EXPECT_EQ(fusedMultiplyAddSoftware(0.1, 10.0, -1.0), 0x1p-54);                  // 0.1·10 is 1 + 2^-54
  EXPECT_EQ(fusedMultiplyAddSoftware(1.0, 1.0, 0x1p-53), 1.0);                     // a tie: to even
  EXPECT_EQ(fusedMultiplyAddSoftware(1.0, 1.0, 0x1.0000000000001p-53), 1.0000000000000002);
  EXPECT_EQ(fusedMultiplyAddSoftware(0x1p-1022, 0x1p-30, 0.0), 0x1p-1052);  // subnormal result
  EXPECT_EQ(fusedMultiplyAddSoftware(0x1p1000, 0x1p100, -INFINITY), -INFINITY);
  EXPECT_EQ(fusedMultiplyAddSoftware(0x1p1000, 0x1p100, 0.0), INFINITY);
  EXPECT_EQ(std::signbit(fusedMultiplyAddSoftware(1.0, 1.0, -1.0)), false);
  // Against the instruction, where this build may use it: std::fma rounds
  // once wherever the C library is exact (glibc: always).
#if defined(__GLIBC__)
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000000; ++i) {
    auto draw = [&](int exponentSpread) {
      const double mantissa = std::ldexp(static_cast<double>(random() >> 11), -53) + 0.5;
      const int exponent = static_cast<int>(random() % (2 * exponentSpread + 1)) - exponentSpread;
      return ((random() & 1) ? -1.0 : 1.0) * std::ldexp(mantissa, exponent);
    };
    const int spread = i % 3 == 0 ? 4 : (i % 3 == 1 ? 60 : 1070);
    const double a = draw(spread), b = draw(spread), c = (i % 7 == 0) ? -(a * b) : draw(spread);
    const double expected = std::fma(a, b, c);
    ASSERT_EQ(std::bit_cast<uint64_t>(fusedMultiplyAddSoftware(a, b, c)), std::bit_cast<uint64_t>(expected))
        << std::hexfloat << a << " " << b << " " << c;
  }
#endif
}

}  // namespace
