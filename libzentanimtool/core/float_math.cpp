// Sine and cosine: Arm's optimized-routines algorithm (Szabolcs Nagy and
// Wilco Dijkstra, MIT licence) as GNU libc 2.36 builds it for processors
// with FMA: the float argument in double, a one-step reduction for |x| < 120
// and a 4/π table of 192 bits above, polynomials of degree 7 (sine) and 8
// (cosine) evaluated with fused multiply-adds, the double result rounded to
// float. Arc cosine and arc tangent: Sun's fdlibm single-precision routines
// ("Copyright (C) 1993 by Sun Microsystems, Inc. Permission to use, copy,
// modify, and distribute this software is freely granted, provided that this
// notice is preserved"), evaluated in float. Where this file writes a·b + c
// through fma(), the library's code rounds once; elsewhere every operation
// rounds, in the order written.
#include "libzentanimtool/core/float_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "libzentanimtool/core/fused_multiply_add.h"

// On x86-64 the instruction is used where the processor has it: Microsoft's
// cl through an intrinsic, GCC and clang (clang-cl too) in functions built
// for it. The processor is asked through cpuid (Microsoft's compilers) or the
// compiler's own check.
#if defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#define ZENT_CPUID_MSVC 1
#if !defined(__clang__)
#define ZENT_FMA_MSVC 1
#endif
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(ZENT_FMA_MSVC)
#define ZENT_FMA_TARGET __attribute__((target("fma")))
#endif

#if defined(__GNUC__) || defined(__clang__)
#define ZENT_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define ZENT_ALWAYS_INLINE __forceinline
#else
#define ZENT_ALWAYS_INLINE inline
#endif

namespace Zent::Tools {
namespace {

uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }
float floatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// ---------------------------------------------------------------- fused multiply-add

struct SoftwareFma {
  static double fma(double a, double b, double c) { return fusedMultiplyAddSoftware(a, b, c); }
};

#if defined(ZENT_FMA_TARGET) || defined(ZENT_FMA_MSVC)
// The instruction: only called from functions built for it (below) and only
// when the processor has it. Both give the same bits.
struct InstructionFma {
#if defined(ZENT_FMA_MSVC)
  static ZENT_ALWAYS_INLINE double fma(double a, double b, double c) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
  }
#else
  static ZENT_ALWAYS_INLINE double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }
#endif
};

#if defined(ZENT_CPUID_MSVC) && defined(__clang__)
__attribute__((target("xsave")))
#endif
bool processorHasFma() {
#if defined(ZENT_CPUID_MSVC)
  int registers[4];
  __cpuid(registers, 1);
  const bool fma = (registers[2] & (1 << 12)) != 0;
  const bool osSavesAvx = (registers[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
  return fma && osSavesAvx;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma");
#endif
}

bool useFmaInstruction() {
  static const bool has = processorHasFma();
  return has;
}
#endif

// ---------------------------------------------------------------- sine and cosine

struct SinCosPolynomial {
  double sign[4];  // the sign of the sine in quadrants 0..3
  double hpiInv;   // 2/π, scaled by 2^24
  double hpi;      // π/2
  double c0, c1, c2, c3, c4;  // cosine
  double s1, s2, s3;          // sine
};

// The second set has the cosine polynomial negated (quadrants 2 and 3).
constexpr SinCosPolynomial POLYNOMIALS[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, 0x1p0, -0x1.ffffffd0c621cp-2,
     0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, -0x1p0, 0x1.ffffffd0c621cp-2,
     -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
};

// 4/π to 192 bits, eight new bits per entry.
constexpr uint32_t INV_PIO4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

constexpr double PI63 = 0x1.921FB54442D18p-62;  // 2π · 2^-64
constexpr float PIO4 = 0x1.921FB6p-1f;

// The top 12 bits of a float with its sign cleared.
uint32_t absTop12(float x) { return (bitsOf(x) >> 20) & 0x7ff; }

template <class F>
ZENT_ALWAYS_INLINE double sinePolynomial(double x, double x2, const SinCosPolynomial& p) {
  const double x3 = x * x2;
  const double s1 = F::fma(x2, p.s3, p.s2);
  const double x7 = x3 * x2;
  const double s = F::fma(x3, p.s1, x);
  return F::fma(x7, s1, s);
}

template <class F>
ZENT_ALWAYS_INLINE double cosinePolynomial(double x2, const SinCosPolynomial& p) {
  const double x4 = x2 * x2;
  const double c2 = F::fma(x2, p.c4, p.c3);
  const double c1 = F::fma(x2, p.c1, p.c0);
  const double x6 = x4 * x2;
  const double c = F::fma(x4, p.c2, c1);
  return F::fma(x6, c2, c);
}

// x modulo π/2 in [-π/4, π/4] and its quadrant, for |x| < 120: π/2 in double
// has 55 good bits, enough for the worst cancellation there.
template <class F>
ZENT_ALWAYS_INLINE double reduceFast(double x, const SinCosPolynomial& p, int& quadrant) {
  const double r = x * p.hpiInv;
  quadrant = (static_cast<int32_t>(r) + 0x800000) >> 24;
  return F::fma(-static_cast<double>(quadrant), p.hpi, x);
}

// The same for larger finite x (its sign ignored): a 32 × 96 bit product
// with the table of 4/π gives the exact fixed-point remainder.
ZENT_ALWAYS_INLINE double reduceLarge(uint32_t xi, int& quadrant) {
  const uint32_t* table = &INV_PIO4[(xi >> 26) & 15];
  const int shift = (xi >> 23) & 7;
  xi = (xi & 0xffffff) | 0x800000;
  xi <<= shift;
  uint64_t res0 = static_cast<uint32_t>(xi * table[0]);
  const uint64_t res1 = static_cast<uint64_t>(xi) * table[4];
  const uint64_t res2 = static_cast<uint64_t>(xi) * table[8];
  res0 = (res2 >> 32) | (res0 << 32);
  res0 += res1;
  const uint64_t n = (res0 + (uint64_t{1} << 61)) >> 62;
  res0 -= n << 62;
  const double x = static_cast<double>(static_cast<int64_t>(res0));
  quadrant = static_cast<int>(n);
  return x * PI63;
}

// Reduces a finite |x| >= π/4: the argument in [-π/4, π/4] with the sign of
// the quadrant's sine, the quadrant and the polynomial set.
template <class F>
ZENT_ALWAYS_INLINE void reduce(float y, double& x, int& quadrant, const SinCosPolynomial*& p) {
  p = &POLYNOMIALS[0];
  if (absTop12(y) < absTop12(120.0f)) {
    x = reduceFast<F>(static_cast<double>(y), *p, quadrant);
    const double s = p->sign[quadrant & 3];
    if (quadrant & 2) p = &POLYNOMIALS[1];
    x = x * s;
    return;
  }
  const uint32_t xi = bitsOf(y);
  const int sign = static_cast<int>(xi >> 31);
  x = reduceLarge(xi, quadrant);
  const double s = p->sign[(quadrant + sign) & 3];
  if ((quadrant + sign) & 2) p = &POLYNOMIALS[1];
  x = x * s;
}

template <class F>
ZENT_ALWAYS_INLINE float sinKernel(float y) {
  const uint32_t top = absTop12(y);
  if (top < absTop12(PIO4)) {
    const double x = y;
    if (top < absTop12(0x1p-12f)) return y;
    return static_cast<float>(sinePolynomial<F>(x, x * x, POLYNOMIALS[0]));
  }
  if (top < absTop12(INFINITY)) {
    double x;
    int n;
    const SinCosPolynomial* p;
    reduce<F>(y, x, n, p);
    // x carries the quadrant's sign; its square does not depend on it.
    const double x2 = x * x;
    return static_cast<float>((n & 1) == 0 ? sinePolynomial<F>(x, x2, *p) : cosinePolynomial<F>(x2, *p));
  }
  return (y - y) / (y - y);
}

template <class F>
ZENT_ALWAYS_INLINE void sinCosKernel(float y, float& sine, float& cosine) {
  const uint32_t top = absTop12(y);
  if (top < absTop12(PIO4)) {
    const double x = y;
    const double x2 = x * x;
    if (top < absTop12(0x1p-12f)) {
      sine = y;
      cosine = 1.0f;
      return;
    }
    sine = static_cast<float>(sinePolynomial<F>(x, x2, POLYNOMIALS[0]));
    cosine = static_cast<float>(cosinePolynomial<F>(x2, POLYNOMIALS[0]));
    return;
  }
  if (top < absTop12(INFINITY)) {
    double x;
    int n;
    const SinCosPolynomial* p;
    reduce<F>(y, x, n, p);
    const double x2 = x * x;
    const float s = static_cast<float>(sinePolynomial<F>(x, x2, *p));
    const float c = static_cast<float>(cosinePolynomial<F>(x2, *p));
    // In odd quadrants the two polynomials trade places.
    sine = (n & 1) ? c : s;
    cosine = (n & 1) ? s : c;
    return;
  }
  sine = cosine = y - y;
}

#if defined(ZENT_FMA_TARGET)
ZENT_FMA_TARGET float sinInstruction(float y) { return sinKernel<InstructionFma>(y); }
ZENT_FMA_TARGET void sinCosInstruction(float y, float& s, float& c) { sinCosKernel<InstructionFma>(y, s, c); }
#elif defined(ZENT_FMA_MSVC)
float sinInstruction(float y) { return sinKernel<InstructionFma>(y); }
void sinCosInstruction(float y, float& s, float& c) { sinCosKernel<InstructionFma>(y, s, c); }
#endif

// ---------------------------------------------------------------- arc cosine

// The constants are the library's decimal literals, each a double rounded to
// float as its initializers are.
constexpr float f(double value) { return static_cast<float>(value); }

float acosKernel(float x) {
  const float one = 1.0f;
  const float pi = f(3.1415925026e+00);
  const float pio2Hi = f(1.5707962513e+00);
  const float pio2Lo = f(7.5497894159e-08);
  const float pS0 = f(1.6666667163e-01), pS1 = f(-3.2556581497e-01), pS2 = f(2.0121252537e-01),
              pS3 = f(-4.0055535734e-02), pS4 = f(7.9153501429e-04), pS5 = f(3.4793309169e-05);
  const float qS1 = f(-2.4033949375e+00), qS2 = f(2.0209457874e+00), qS3 = f(-6.8828397989e-01),
              qS4 = f(7.7038154006e-02);
  const int32_t hx = static_cast<int32_t>(bitsOf(x));
  const int32_t ix = hx & 0x7fffffff;
  if (ix == 0x3f800000) return hx > 0 ? 0.0f : pi + 2.0f * pio2Lo;  // |x| = 1
  if (ix > 0x3f800000) return (x - x) / (x - x);                     // NaN
  if (ix < 0x3f000000) {                                             // |x| < 0.5
    if (ix <= 0x32800000) return pio2Hi + pio2Lo;                    // |x| <= 2^-26
    const float z = x * x;
    const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    const float r = p / q;
    return pio2Hi - (x - (pio2Lo - x * r));
  }
  if (hx < 0) {  // x < -0.5
    const float z = (one + x) * 0.5f;
    const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    const float s = std::sqrt(z);
    const float r = p / q;
    const float w = r * s - pio2Lo;
    return pi - 2.0f * (s + w);
  }
  // x > 0.5
  const float z = (one - x) * 0.5f;
  const float s = std::sqrt(z);
  const float df = floatOf(bitsOf(s) & 0xfffff000);
  const float c = (z - df * df) / (s + df);
  const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
  const float q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
  const float r = p / q;
  const float w = r * s + c;
  return 2.0f * (df + w);
}

// ---------------------------------------------------------------- arc tangent

// NaN operands: the first NaN, quieted, as the processor's addition of the
// two gives it.
float firstNaN(float a, float b) { return std::isnan(a) ? a + a : b + b; }

float atanKernel(float x) {
  static const float ATAN_HI[4] = {f(4.6364760399e-01), f(7.8539812565e-01), f(9.8279368877e-01),
                                   f(1.5707962513e+00)};
  static const float ATAN_LO[4] = {f(5.0121582440e-09), f(3.7748947079e-08), f(3.4473217170e-08),
                                   f(7.5497894159e-08)};
  static const float AT[11] = {f(3.3333334327e-01),  f(-2.0000000298e-01), f(1.4285714924e-01),
                               f(-1.1111110449e-01), f(9.0908870101e-02),  f(-7.6918758452e-02),
                               f(6.6610731184e-02),  f(-5.8335702866e-02), f(4.9768779427e-02),
                               f(-3.6531571299e-02), f(1.6285819933e-02)};
  const float one = 1.0f;
  const int32_t hx = static_cast<int32_t>(bitsOf(x));
  const int32_t ix = hx & 0x7fffffff;
  int id;
  if (ix >= 0x4c000000) {  // |x| >= 2^25
    if (ix > 0x7f800000) return x + x;  // NaN
    return hx > 0 ? ATAN_HI[3] + ATAN_LO[3] : -ATAN_HI[3] - ATAN_LO[3];
  }
  if (ix < 0x3ee00000) {            // |x| < 0.4375
    if (ix < 0x31000000) return x;  // |x| < 2^-29
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3f980000) {    // |x| < 1.1875
      if (ix < 0x3f300000) {  // 7/16 <= |x| < 11/16
        id = 0;
        x = (2.0f * x - one) / (2.0f + x);
      } else {  // 11/16 <= |x| < 19/16
        id = 1;
        x = (x - one) / (x + one);
      }
    } else if (ix < 0x401c0000) {  // |x| < 2.4375
      id = 2;
      x = (x - 1.5f) / (one + 1.5f * x);
    } else {  // 2.4375 <= |x| < 2^25
      id = 3;
      x = -1.0f / x;
    }
  }
  const float z = x * x;
  const float w = z * z;
  // The sum of AT[i]·z^(i+1), split into its odd and even terms.
  const float s1 = z * (AT[0] + w * (AT[2] + w * (AT[4] + w * (AT[6] + w * (AT[8] + w * AT[10])))));
  const float s2 = w * (AT[1] + w * (AT[3] + w * (AT[5] + w * (AT[7] + w * AT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const float r = ATAN_HI[id] - ((x * (s1 + s2) - ATAN_LO[id]) - x);
  return hx < 0 ? -r : r;
}

float atan2Kernel(float y, float x) {
  const float tiny = f(1.0e-30);
  const float piO4 = f(7.8539818525e-01);
  const float piO2 = f(1.5707963705e+00);
  const float pi = f(3.1415927410e+00);
  const float piLo = f(-8.7422776573e-08);
  const int32_t hx = static_cast<int32_t>(bitsOf(x));
  const int32_t ix = hx & 0x7fffffff;
  const int32_t hy = static_cast<int32_t>(bitsOf(y));
  const int32_t iy = hy & 0x7fffffff;
  if (ix > 0x7f800000 || iy > 0x7f800000) return firstNaN(x, y);
  if (hx == 0x3f800000) return atanKernel(y);         // x = 1
  const int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);  // 2·sign(x) + sign(y)
  if (iy == 0) {
    switch (m) {
      case 0:
      case 1: return y;            // atan(±0, +anything) = ±0
      case 2: return pi + tiny;    // atan(+0, -anything) = π
      default: return -pi - tiny;  // atan(-0, -anything) = -π
    }
  }
  if (ix == 0) return hy < 0 ? -piO2 - tiny : piO2 + tiny;
  if (ix == 0x7f800000) {
    if (iy == 0x7f800000) {
      switch (m) {
        case 0: return piO4 + tiny;
        case 1: return -piO4 - tiny;
        case 2: return 3.0f * piO4 + tiny;
        default: return -3.0f * piO4 - tiny;
      }
    }
    switch (m) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return pi + tiny;
      default: return -pi - tiny;
    }
  }
  if (iy == 0x7f800000) return hy < 0 ? -piO2 - tiny : piO2 + tiny;
  const int32_t k = (iy - ix) >> 23;
  float z;
  if (k > 60) {
    z = piO2 + 0.5f * piLo;  // |y/x| > 2^60
  } else if (hx < 0 && k < -60) {
    z = 0.0f;  // |y|/x < -2^60
  } else {
    z = atanKernel(std::fabs(y / x));
  }
  switch (m) {
    case 0: return z;
    case 1: return floatOf(bitsOf(z) ^ 0x80000000u);
    case 2: return pi - (z - piLo);
    default: return (z - piLo) - pi;
  }
}

// ---------------------------------------------------------------- double-double

// An unevaluated sum hi + lo with |lo| at most half an ulp of hi: about 106
// bits of precision. Products are split with Veltkamp's method, so no fused
// multiply-add is needed; the values met here are far from overflow.
struct DoubleDouble {
  double hi;
  double lo;
};

DoubleDouble twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble quickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

DoubleDouble twoProduct(double a, double b) {
  constexpr double SPLIT = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = SPLIT * a;
  const double aHi = ta - (ta - a), aLo = a - aHi;
  const double tb = SPLIT * b;
  const double bHi = tb - (tb - b), bLo = b - bHi;
  return {p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo};
}

DoubleDouble add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = twoSum(a.hi, b.hi);
  const DoubleDouble t = twoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}

DoubleDouble negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = twoProduct(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(p.hi, p.lo);
}

DoubleDouble divide(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = add(a, negate(multiply(b, {q1, 0.0})));
  const double q2 = r.hi / b.hi;
  r = add(r, negate(multiply(b, {q2, 0.0})));
  const double q3 = r.hi / b.hi;
  return add(quickTwoSum(q1, q2), {q3, 0.0});
}

DoubleDouble squareRoot(DoubleDouble a) {
  if (a.hi <= 0) return {0.0, 0.0};
  const double x = std::sqrt(a.hi);
  // One Newton step from the double root: x + (a - x²) / 2x.
  const DoubleDouble residual = add(a, negate(twoProduct(x, x)));
  return quickTwoSum(x, residual.hi / (2.0 * x));
}

constexpr DoubleDouble PI_DD = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DoubleDouble HALF_PI_DD = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// atan(t) for t >= 0.
DoubleDouble atanDoubleDouble(DoubleDouble t) {
  bool inverted = false;
  if (t.hi > 1.0) {
    t = divide({1.0, 0.0}, t);
    inverted = true;
  }
  // atan(t) = 2 atan(t / (1 + sqrt(1 + t²))): halve the angle until the
  // series converges fast.
  int halvings = 0;
  while (t.hi > 0.03) {
    t = divide(t, add({1.0, 0.0}, squareRoot(add({1.0, 0.0}, multiply(t, t)))));
    ++halvings;
  }
  // t - t³/3 + t⁵/5 - ...: for t <= 0.03 the terms after t^29 are below 2^-110 of t.
  const DoubleDouble t2 = multiply(t, t);
  DoubleDouble sum = {0.0, 0.0};
  for (int k = 14; k >= 0; --k) {
    const DoubleDouble term = divide({k % 2 == 0 ? 1.0 : -1.0, 0.0}, {2.0 * k + 1.0, 0.0});
    sum = add(term, multiply(sum, t2));
  }
  DoubleDouble result = multiply(sum, t);
  const double scale = static_cast<double>(1 << halvings);
  result = {result.hi * scale, result.lo * scale};
  if (inverted) result = add(HALF_PI_DD, negate(result));
  return result;
}

double roundToDouble(DoubleDouble a) { return a.hi + a.lo; }

// atan2 of finite, non-zero y and x in double-double.
DoubleDouble atan2DoubleDouble(double y, DoubleDouble x) {
  const DoubleDouble ratio = divide({std::fabs(y), 0.0}, {std::fabs(x.hi), x.hi < 0 ? -x.lo : x.lo});
  DoubleDouble angle = atanDoubleDouble(ratio);
  if (x.hi < 0) angle = add(PI_DD, negate(angle));
  return y < 0 ? negate(angle) : angle;
}

double quietNaN(double x) { return x + x; }

}  // namespace

float sinFloatSoftware(float x) { return sinKernel<SoftwareFma>(x); }
void sinCosFloatSoftware(float x, float& sine, float& cosine) { sinCosKernel<SoftwareFma>(x, sine, cosine); }

float sinFloat(float x) {
#if defined(ZENT_FMA_TARGET) || defined(ZENT_FMA_MSVC)
  if (useFmaInstruction()) return sinInstruction(x);
#endif
  return sinFloatSoftware(x);
}

void sinCosFloat(float x, float& sine, float& cosine) {
#if defined(ZENT_FMA_TARGET) || defined(ZENT_FMA_MSVC)
  if (useFmaInstruction()) return sinCosInstruction(x, sine, cosine);
#endif
  sinCosFloatSoftware(x, sine, cosine);
}

// |x| > 1 is a domain error: the C library's wrapper answers it with NAN
// before the fdlibm code (which would give the default NaN, negative on x86).
float acosFloat(float x) {
  if (std::fabs(x) > 1.0f) return std::numeric_limits<float>::quiet_NaN();
  return acosKernel(x);
}

float atan2Float(float y, float x) { return atan2Kernel(y, x); }

double atan2Double(double y, double x) {
  if (std::isnan(x)) return quietNaN(x);
  if (std::isnan(y)) return quietNaN(y);
  const double pi = PI_DD.hi;
  const double halfPi = HALF_PI_DD.hi;
  if (y == 0) {
    if (!std::signbit(x)) return y;  // ±0
    return std::signbit(y) ? -pi : pi;
  }
  if (x == 0) return y < 0 ? -halfPi : halfPi;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      const double quarter = 0x1.921fb54442d18p-1, threeQuarters = 0x1.2d97c7f3321d2p+1;
      const double angle = x > 0 ? quarter : threeQuarters;
      return y < 0 ? -angle : angle;
    }
    if (x > 0) return y < 0 ? -0.0 : 0.0;
    return y < 0 ? -pi : pi;
  }
  if (std::isinf(y)) return y < 0 ? -halfPi : halfPi;
  return roundToDouble(atan2DoubleDouble(y, {x, 0.0}));
}

float atan2OfFloats(float y, float x) { return static_cast<float>(atan2Double(y, x)); }

float asinOfFloat(float xFloat) {
  const double x = xFloat;
  if (std::isnan(x)) return static_cast<float>(quietNaN(x));
  if (std::fabs(x) > 1.0) return std::numeric_limits<float>::quiet_NaN();  // the wrapper's NAN, as for acosFloat
  if (x == 0) return xFloat;
  if (std::fabs(x) == 1.0) return static_cast<float>(x < 0 ? -HALF_PI_DD.hi : HALF_PI_DD.hi);
  // asin x = atan2(x, sqrt(1 - x²)); x² is exact in double (x has 24 bits).
  const DoubleDouble cosine = squareRoot(twoSum(1.0, -(x * x)));
  return static_cast<float>(roundToDouble(atan2DoubleDouble(x, cosine)));
}

}  // namespace Zent::Tools
