#include "libzentanimtool/encoding/packing_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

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
template <uint32_t K, class RoundTrip>
int failingLanes(const RotationKeyColumns& keys, const RoundTrip& roundTrip, __m128 tolerance, size_t i) {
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
[[gnu::always_inline]] inline int changedLanes(const KeyChangeFilter& filter, size_t i) {
  const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filter.bits + i));
  const __m128i above = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)),
                                      _mm_set1_epi32(static_cast<int>(filter.first)));
  // first and span are at most 255, so the unsigned comparison is two signed ones.
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(above, _mm_setzero_si128()),
                                       _mm_cmpgt_epi32(above, _mm_set1_epi32(static_cast<int>(filter.span))));
  const __m128i kept = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(filter.cutBit))),
                                       _mm_setzero_si128());
  __m128i changed = _mm_or_si128(outside, _mm_andnot_si128(kept, _mm_set1_epi32(-1)));
  if (filter.proven != nullptr) {
    changed = _mm_andnot_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(filter.proven + i)), changed);
  }
  return _mm_movemask_ps(_mm_castsi128_ps(changed));
}

#endif

// The rebuilt dropped component once component K decodes to r.
template <uint32_t K>
float droppedOf(const RotationKeyColumns& keys, size_t i, float r) {
  float square = squareSum<K>(keys.squareA[i], keys.squareB[i], r);
  if (square > 1.0f) square = 1.0f;
  return std::sqrt(1.0f - square);
}

// The biased exponents a float form keeps as they are, without the
// exponent of infinities and NaN: [first, last].
struct KeptExponents {
  uint32_t first;
  uint32_t last;
};

KeptExponents keptExponents(const ComponentFormat& format) {
  const uint32_t first = 128 - (1u << (format.exponentBits - 1));
  return {first, std::min<uint32_t>(first + (1u << format.exponentBits) - 1, 254)};
}

template <uint32_t K>
bool keyProven(const RotationKeyColumns& keys, const ComponentRoundTrip& wide, const ComponentRoundTrip& narrow,
               KeptExponents kept, float tolerance, size_t i) {
  const float x = keys.stored[i];
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint32_t biased = (bits >> 23) & 0xFFu;
  if (bits == 0 || biased < kept.first || biased > kept.last) return false;
  const float s = keys.valueAtSlot[i];
  const float d = keys.valueDropped[i];
  for (const float y : {keys.squareA[i], keys.squareB[i], s, d, keys.difference[i], keys.sum[i]}) {
    if (!std::isfinite(y)) return false;
  }
  const float r[2] = {wide(x), narrow(x)};
  const float w[2] = {droppedOf<K>(keys, i, r[0]), droppedOf<K>(keys, i, r[1])};
  float difference = keys.difference[i];
  float sum = keys.sum[i];
  for (int end = 0; end < 2; ++end) {
    difference = std::max({difference, std::fabs(s - r[end]), std::fabs(d - w[end])});
    sum = std::max({sum, std::fabs(s + r[end]), std::fabs(d + w[end])});
  }
  return std::min(difference, sum) <= tolerance;
}

#if defined(__SSE2__)
template <uint32_t K>
__m128 droppedOf(const RotationKeyColumns& keys, size_t i, __m128 r) {
  const __m128 square =
      _mm_min_ps(_mm_set1_ps(1.0f), squareSum<K>(_mm_loadu_ps(keys.squareA + i), _mm_loadu_ps(keys.squareB + i), r));
  return _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), square));
}

// keyProven for keys i to i + 3, as lane masks. All values compared are finite here.
template <uint32_t K>
__m128i keysProven(const RotationKeyColumns& keys, const ComponentRoundTrip& wide, const ComponentRoundTrip& narrow,
                   KeptExponents kept, __m128 tolerance, size_t i) {
  const __m128 x = _mm_loadu_ps(keys.stored + i);
  const __m128i bits = _mm_castps_si128(x);
  const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
  const __m128i outside =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()),
                                _mm_cmplt_epi32(biased, _mm_set1_epi32(static_cast<int>(kept.first)))),
                   _mm_cmpgt_epi32(biased, _mm_set1_epi32(static_cast<int>(kept.last))));
  const __m128 s = _mm_loadu_ps(keys.valueAtSlot + i);
  const __m128 d = _mm_loadu_ps(keys.valueDropped + i);
  __m128 difference = _mm_loadu_ps(keys.difference + i);
  __m128 sum = _mm_loadu_ps(keys.sum + i);
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 finite = _mm_cmplt_ps(absolute(difference), infinity);
  for (const __m128 y : {_mm_loadu_ps(keys.squareA + i), _mm_loadu_ps(keys.squareB + i), s, d, sum}) {
    finite = _mm_and_ps(finite, _mm_cmplt_ps(absolute(y), infinity));
  }
  for (const __m128 r : {wide(x), narrow(x)}) {
    const __m128 w = droppedOf<K>(keys, i, r);
    difference = _mm_max_ps(_mm_max_ps(difference, absolute(_mm_sub_ps(s, r))), absolute(_mm_sub_ps(d, w)));
    sum = _mm_max_ps(_mm_max_ps(sum, absolute(_mm_add_ps(s, r))), absolute(_mm_add_ps(d, w)));
  }
  const __m128 within = _mm_and_ps(finite, _mm_cmple_ps(_mm_min_ps(difference, sum), tolerance));
  return _mm_andnot_si128(outside, _mm_castps_si128(within));
}
#endif

template <uint32_t K>
void prove(const RotationKeyColumns& keys, const ComponentFormat& wideFormat, const ComponentFormat& narrowFormat,
           float tolerance, size_t count, uint32_t* proven) {
  const ComponentRoundTrip wide(wideFormat);
  const ComponentRoundTrip narrow(narrowFormat);
  const KeptExponents kept = keptExponents(wideFormat);
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 limit = _mm_set1_ps(tolerance);
  for (; count - i >= 4; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(proven + i), keysProven<K>(keys, wide, narrow, kept, limit, i));
  }
#endif
  for (; i < count; ++i) proven[i] = keyProven<K>(keys, wide, narrow, kept, tolerance, i) ? ~0u : 0u;
}

#if defined(__SSE2__)
struct BlockScan {
  size_t next;  // the failing key, or the first key after the whole blocks
  bool failed;
};

// The whole blocks of four keys from i on, with the filter when Filtered.
template <uint32_t K, bool Filtered, class RoundTrip>
BlockScan scanBlocks(const RotationKeyColumns& keys, const RoundTrip& roundTrip, float tolerance, size_t i,
                     size_t end, const KeyChangeFilter* filter) {
  const __m128 limit = _mm_set1_ps(tolerance);
  for (; end - i >= 4; i += 4) {
    int candidates = 0xF;
    if constexpr (Filtered) {
      candidates = changedLanes(*filter, i);
      if (candidates == 0) continue;
    }
    const int failing = failingLanes<K>(keys, roundTrip, limit, i) & candidates;
    if (failing != 0) return {i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(failing))), true};
  }
  return {i, false};
}
#endif

template <uint32_t K>
size_t firstFailing(const RotationKeyColumns& keys, const ComponentRoundTrip& roundTrip, float tolerance, size_t begin,
                    size_t end, const KeyChangeFilter* filter) {
  size_t i = begin;
#if defined(__SSE2__)
  // One loop for each form of the round trip, with and without the filter.
  const BlockScan blocks = roundTrip.withFourLaneForm([&](const auto& fourLanes) {
    return filter != nullptr ? scanBlocks<K, true>(keys, fourLanes, tolerance, begin, end, filter)
                             : scanBlocks<K, false>(keys, fourLanes, tolerance, begin, end, filter);
  });
  if (blocks.failed) return blocks.next;
  i = blocks.next;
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

void RotationKeyTable::prepare(const std::vector<std::array<float, 4>>& values, uint32_t dropped, uint32_t narrowed,
                               const ComponentRoundTrip& first, const ComponentRoundTrip& second) {
  const size_t count = values.size();
  for (std::vector<float>* column : {&stored_, &valueAtSlot_, &valueDropped_, &squareA_, &squareB_, &difference_, &sum_}) {
    column->resize(count);
  }
  storedBits_.resize(count);
  const auto slotOf = [&](uint32_t k) { return k < dropped ? k : k + 1; };
  uint32_t slots[3];  // of the narrowed component, then of the two others
  slots[0] = slotOf(narrowed);
  for (uint32_t j = 0, n = 1; j < 3; ++j) {
    if (j != narrowed) slots[n++] = slotOf(j);
  }
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; count - i >= 4; i += 4) {
    __m128 c[4] = {_mm_loadu_ps(values[i].data()), _mm_loadu_ps(values[i + 1].data()),
                   _mm_loadu_ps(values[i + 2].data()), _mm_loadu_ps(values[i + 3].data())};
    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);  // c[j]: component j of the four keys
    const __m128 negate = _mm_and_ps(_mm_cmplt_ps(c[dropped], zero), _mm_set1_ps(-0.0f));
    const __m128 a = first(_mm_xor_ps(c[slots[1]], negate));
    const __m128 b = second(_mm_xor_ps(c[slots[2]], negate));
    const __m128 stored = _mm_xor_ps(c[slots[0]], negate);
    _mm_storeu_ps(stored_.data() + i, stored);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(storedBits_.data() + i), _mm_castps_si128(stored));
    _mm_storeu_ps(valueAtSlot_.data() + i, c[slots[0]]);
    _mm_storeu_ps(valueDropped_.data() + i, c[dropped]);
    _mm_storeu_ps(squareA_.data() + i, _mm_mul_ps(a, a));
    _mm_storeu_ps(squareB_.data() + i, _mm_mul_ps(b, b));
    // As the scalar loop below: `if (x > m) m = x` is _mm_max_ps(x, m).
    __m128 difference = _mm_max_ps(absolute(_mm_sub_ps(c[slots[1]], a)), zero);
    __m128 sum = _mm_max_ps(absolute(_mm_add_ps(c[slots[1]], a)), zero);
    difference = _mm_max_ps(absolute(_mm_sub_ps(c[slots[2]], b)), difference);
    sum = _mm_max_ps(absolute(_mm_add_ps(c[slots[2]], b)), sum);
    _mm_storeu_ps(difference_.data() + i, difference);
    _mm_storeu_ps(sum_.data() + i, sum);
  }
#endif
  for (; i < count; ++i) {
    const std::array<float, 4>& v = values[i];
    const bool negate = v[dropped] < 0;
    const auto stored = [&](uint32_t slot) { return negate ? -v[slot] : v[slot]; };
    const float a = first(stored(slots[1]));
    const float b = second(stored(slots[2]));
    stored_[i] = stored(slots[0]);
    std::memcpy(&storedBits_[i], &stored_[i], sizeof(float));
    valueAtSlot_[i] = v[slots[0]];
    valueDropped_[i] = v[dropped];
    squareA_[i] = a * a;
    squareB_[i] = b * b;
    // The largest differences and sums over the two fixed slots; the
    // largest over all four does not depend on the order of the slots.
    float difference = 0.0f;
    float sum = 0.0f;
    const float pairs[2][2] = {{v[slots[1]], a}, {v[slots[2]], b}};
    for (const auto& pair : pairs) {
      const float d = std::fabs(pair[0] - pair[1]);
      const float s = std::fabs(pair[0] + pair[1]);
      if (d > difference) difference = d;
      if (s > sum) sum = s;
    }
    difference_[i] = difference;
    sum_[i] = sum;
  }
  columns_ = {stored_.data(),  valueAtSlot_.data(), valueDropped_.data(), squareA_.data(),
              squareB_.data(), difference_.data(),  sum_.data()};
}

void proveRotationKeys(const RotationKeyColumns& keys, uint32_t narrowed, const ComponentFormat& wide,
                       const ComponentFormat& narrow, float tolerance, size_t count, uint32_t* proven) {
  if (narrowed == 0) return prove<0>(keys, wide, narrow, tolerance, count, proven);
  if (narrowed == 1) return prove<1>(keys, wide, narrow, tolerance, count, proven);
  return prove<2>(keys, wide, narrow, tolerance, count, proven);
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
