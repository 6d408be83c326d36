#include "libzentanimtool/core/fused_multiply_add.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Zent::Tools {
namespace {

// An unsigned 128-bit integer from two 64-bit halves, so that no compiler's
// own 128-bit type is needed.
struct Wide {
  uint64_t high = 0;
  uint64_t low = 0;
};

Wide multiply(uint64_t a, uint64_t b) {
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow;
  const uint64_t lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

int leadingZeros(const Wide& value) {
  return value.high != 0 ? std::countl_zero(value.high) : 64 + std::countl_zero(value.low);
}

Wide shiftLeft(const Wide& value, int count) {
  if (count == 0) return value;
  if (count >= 128) return {};
  if (count >= 64) return {value.low << (count - 64), 0};
  return {(value.high << count) | (value.low >> (64 - count)), value.low << count};
}

Wide shiftRight(const Wide& value, int count) {
  if (count == 0) return value;
  if (count >= 128) return {};
  if (count >= 64) return {0, value.high >> (count - 64)};
  return {value.high >> count, (value.low >> count) | (value.high << (64 - count))};
}

bool isZero(const Wide& value) { return value.high == 0 && value.low == 0; }

// Whether any of the lowest `count` bits is set.
bool anyLowBit(const Wide& value, int count) {
  if (count <= 0) return false;
  if (count >= 128) return !isZero(value);
  return !isZero(shiftLeft(value, 128 - count));
}

// Shifts right; whether any bit shifted out was set is ORed into the lowest
// bit kept (a "sticky" bit), which is all that rounding needs of them.
Wide shiftRightSticky(const Wide& value, int count) {
  Wide result = shiftRight(value, count);
  if (anyLowBit(value, count)) result.low |= 1;
  return result;
}

bool less(const Wide& a, const Wide& b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

Wide add(const Wide& a, const Wide& b) {
  const uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

Wide subtract(const Wide& a, const Wide& b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// A value significand · 2^exponent.
struct Scaled {
  bool negative = false;
  Wide significand;
  int exponent = 0;
};

// A finite, non-zero double, its significand's top bit moved to bit 126 (one
// bit of room above for the carry of an addition).
Scaled unpack(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t significand = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    significand |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  Scaled scaled{(bits >> 63) != 0, Wide{0, significand}, exponent};
  const int shift = leadingZeros(scaled.significand) - 1;
  scaled.significand = shiftLeft(scaled.significand, shift);
  scaled.exponent -= shift;
  return scaled;
}

// The nearest double (ties to even) to a non-zero value whose significand
// may have any bit as its top bit.
double roundToDouble(Scaled value) {
  const int zeros = leadingZeros(value.significand);
  const Wide s = shiftLeft(value.significand, zeros);  // top bit at 127
  const int exponent = value.exponent - zeros;
  const uint64_t sign = value.negative ? uint64_t{1} << 63 : 0;
  // As a normal double the value has the biased exponent below and its 53
  // bits are the top of s; lower, it is a multiple of 2^-1074.
  int biased = exponent + 127 + 1023;
  int shift = 128 - 53;
  if (biased < 1) {
    shift += 1 - biased;
    biased = 0;
  }
  if (shift > 128) return std::bit_cast<double>(sign);  // below half the smallest subnormal
  uint64_t mantissa = shiftRight(s, shift).low;
  const bool half = (shiftRight(s, shift - 1).low & 1) != 0;
  const bool rest = anyLowBit(s, shift - 1);
  if (half && (rest || (mantissa & 1) != 0)) ++mantissa;
  if (biased == 0) return std::bit_cast<double>(sign | mantissa);  // a carry into bit 52 makes it normal
  if ((mantissa >> 53) != 0) {
    mantissa >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
  return std::bit_cast<double>(sign | (static_cast<uint64_t>(biased) << 52) | (mantissa & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

double fusedMultiplyAddSoftware(double a, double b, double c) {
  // Infinities, NaNs and zero products: the plain expression rounds the same
  // way. Only an infinite c beside a finite product needs care: the product
  // of a and b rounded alone could overflow and cancel it.
  if (!std::isfinite(a) || !std::isfinite(b)) return a * b + c;
  if (!std::isfinite(c)) return c + c;
  if (a == 0 || b == 0) return a * b + c;

  const Scaled x = unpack(a);
  const Scaled y = unpack(b);
  // The exact product: the two 53-bit significands, each shifted up by 74.
  Scaled product{x.negative != y.negative, multiply(shiftRight(x.significand, 74).low,
                                                    shiftRight(y.significand, 74).low),
                 x.exponent + y.exponent + 148};
  const int shift = leadingZeros(product.significand) - 1;
  product.significand = shiftLeft(product.significand, shift);
  product.exponent -= shift;
  if (c == 0) return roundToDouble(product);

  Scaled addend = unpack(c);
  // Both have their top bit at 126: the larger exponent is the larger
  // magnitude; the smaller is aligned to it.
  Scaled larger = product, smaller = addend;
  if (addend.exponent > product.exponent ||
      (addend.exponent == product.exponent && less(product.significand, addend.significand)))
    std::swap(larger, smaller);
  smaller.significand = shiftRightSticky(smaller.significand, larger.exponent - smaller.exponent);

  Scaled sum = larger;
  if (larger.negative == smaller.negative) {
    sum.significand = add(larger.significand, smaller.significand);
  } else {
    sum.significand = subtract(larger.significand, smaller.significand);
    if (isZero(sum.significand)) return 0.0;  // exact cancellation is +0 when rounding to nearest
  }
  return roundToDouble(sum);
}

}  // namespace Zent::Tools
