#include "libzentanimtool/encoding/packing_scan.h"

#include <bit>
#include <cmath>

namespace Zent::Tools {

namespace {

// The square sum in slot order: ((c0 * c0 + c1 * c1) + c2 * c2), with the
// squares of the two fixed components already made.
template <uint32_t K>
float squareSum(float a, float b, float r) {
  if constexpr (K == 0) return (r * r + a) + b;
  if constexpr (K == 1) return (a + r * r) + b;
  return (a + b) + r * r;
}

// Whether key i stays within tolerance with its component K decoded through roundTrip.
template <uint32_t K>
bool keyPasses(const RotationKeyColumns& keys, const ComponentRoundTrip& roundTrip, float tolerance, size_t i) {
  const float r = roundTrip(keys.stored[i]);
  float square = squareSum<K>(keys.squareA[i], keys.squareB[i], r);
  if (square > 1.0f) square = 1.0f;
  const float w = std::sqrt(1.0f - square);
  float difference = keys.difference[i];
  float sum = keys.sum[i];
  const float candidates[2][2] = {{keys.valueAtSlot[i], r}, {keys.valueDropped[i], w}};
  for (const auto& pair : candidates) {
    const float d = std::fabs(pair[0] - pair[1]);
    const float s = std::fabs(pair[0] + pair[1]);
    if (d > difference) difference = d;
    if (s > sum) sum = s;
  }
  const float error = sum > difference ? difference : sum;
  return !(error > tolerance);
}

#if defined(__SSE2__)

template <uint32_t K>
__m128 squareSum(__m128 a, __m128 b, __m128 r) {
  const __m128 rr = _mm_mul_ps(r, r);
  if constexpr (K == 0) return _mm_add_ps(_mm_add_ps(rr, a), b);
  if constexpr (K == 1) return _mm_add_ps(_mm_add_ps(a, rr), b);
  return _mm_add_ps(_mm_add_ps(a, b), rr);
}

__m128 absolute(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// keyPasses for keys i to i + 3: a lane is set where the key fails. The
// scalar `if (x > m) m = x` is _mm_max_ps(x, m) and `s > d ? d : s` is
// _mm_min_ps(d, s): both return their second operand unless the comparison
// holds, NaN included.
template <uint32_t K>
int failingLanes(const RotationKeyColumns& keys, const ComponentRoundTrip& roundTrip, __m128 tolerance, size_t i) {
  const __m128 r = roundTrip(_mm_loadu_ps(keys.stored + i));
  const __m128 square =
      _mm_min_ps(_mm_set1_ps(1.0f), squareSum<K>(_mm_loadu_ps(keys.squareA + i), _mm_loadu_ps(keys.squareB + i), r));
  const __m128 w = _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), square));
  __m128 difference = _mm_loadu_ps(keys.difference + i);
  __m128 sum = _mm_loadu_ps(keys.sum + i);
  const __m128 slot = _mm_loadu_ps(keys.valueAtSlot + i);
  difference = _mm_max_ps(absolute(_mm_sub_ps(slot, r)), difference);
  sum = _mm_max_ps(absolute(_mm_add_ps(slot, r)), sum);
  const __m128 dropped = _mm_loadu_ps(keys.valueDropped + i);
  difference = _mm_max_ps(absolute(_mm_sub_ps(dropped, w)), difference);
  sum = _mm_max_ps(absolute(_mm_add_ps(dropped, w)), sum);
  const __m128 error = _mm_min_ps(difference, sum);
  return _mm_movemask_ps(_mm_cmpgt_ps(error, tolerance));
}

// The lanes of keys i to i + 3 that the filter lets through.
int changedLanes(const KeyChangeFilter& filter, size_t i) {
  const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filter.bits + i));
  const __m128i above = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)),
                                      _mm_set1_epi32(static_cast<int>(filter.first)));
  // first and span are at most 255, so the unsigned comparison is two signed ones.
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(above, _mm_setzero_si128()),
                                       _mm_cmpgt_epi32(above, _mm_set1_epi32(static_cast<int>(filter.span))));
  const __m128i kept = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(filter.cutBit))),
                                       _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(outside, _mm_andnot_si128(kept, _mm_set1_epi32(-1)))));
}

#endif

template <uint32_t K>
size_t firstFailing(const RotationKeyColumns& keys, const ComponentRoundTrip& roundTrip, float tolerance, size_t begin,
                    size_t end, const KeyChangeFilter* filter) {
  size_t i = begin;
#if defined(__SSE2__)
  const __m128 limit = _mm_set1_ps(tolerance);
  for (; end - i >= 4; i += 4) {
    const int candidates = filter != nullptr ? changedLanes(*filter, i) : 0xF;
    if (candidates == 0) continue;
    const int failing = failingLanes<K>(keys, roundTrip, limit, i) & candidates;
    if (failing != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(failing)));
  }
#endif
  for (; i < end; ++i) {
    if (filter != nullptr && !filter->changes(i)) continue;
    if (!keyPasses<K>(keys, roundTrip, tolerance, i)) return i;
  }
  return end;
}

}  // namespace

size_t firstFailingRotationKey(const RotationKeyColumns& keys, uint32_t narrowed, const ComponentRoundTrip& roundTrip,
                               float tolerance, size_t begin, size_t end, const KeyChangeFilter* filter) {
  if (narrowed == 0) return firstFailing<0>(keys, roundTrip, tolerance, begin, end, filter);
  if (narrowed == 1) return firstFailing<1>(keys, roundTrip, tolerance, begin, end, filter);
  return firstFailing<2>(keys, roundTrip, tolerance, begin, end, filter);
}

size_t firstFailingValue(const float* values, const ComponentRoundTrip& roundTrip, float tolerance, size_t begin,
                         size_t end) {
  size_t i = begin;
#if defined(__SSE2__)
  const __m128 limit = _mm_set1_ps(tolerance);
  for (; end - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(values + i);
    const int failing = _mm_movemask_ps(_mm_cmpgt_ps(absolute(_mm_sub_ps(x, roundTrip(x))), limit));
    if (failing != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(failing)));
  }
#endif
  for (; i < end; ++i) {
    if (std::fabs(values[i] - roundTrip(values[i])) > tolerance) return i;
  }
  return end;
}

}  // namespace Zent::Tools
