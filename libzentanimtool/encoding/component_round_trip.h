#pragma once
// One component through its stored field and back, with the constants of the
// format prepared once: the packing search runs this for every key of every
// narrowing step. Equal, bit for bit, to
// decodeComponent(format, cutToWidth(encodeComponent(format, x), format)).
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libzentanimtool/encoding/encoding.h"

namespace Zent::Tools {

class ComponentRoundTrip {
 public:
  explicit ComponentRoundTrip(const ComponentFormat& format);

  float operator()(float x) const {
    switch (form_) {
      case Form::Zero:
        return 0.0f;
      case Form::Float:
        return floatForm(x);
      case Form::Unsigned:
        return unsignedForm(x);
      case Form::Signed:
        return signedForm(x);
      case Form::General:
        break;
    }
    return decodeComponent(format_, cutToWidth(encodeComponent(format_, x), format_));
  }

#if defined(__SSE2__)
  // Calls `loop` with the four-lane round trip of this format's form, so
  // that a loop over many blocks is made for each form, without the switch.
  template <class Loop>
  decltype(auto) withFourLaneForm(const Loop& loop) const {
    switch (form_) {
      case Form::Zero:
        return loop([](__m128) { return _mm_setzero_ps(); });
      case Form::Float:
        return loop([this](__m128 x) { return floatForm(x); });
      case Form::Unsigned:
        return loop([this](__m128 x) { return unsignedForm(x); });
      case Form::Signed:
        return loop([this](__m128 x) { return signedForm(x); });
      case Form::General:
        break;
    }
    return loop([this](__m128 x) { return generalForm(x); });
  }

  // Four values at once, lane for lane equal (bit for bit) to operator().
  __m128 operator()(__m128 x) const {
    return withFourLaneForm([x](const auto& fourLanes) { return fourLanes(x); });
  }
#endif

 private:
  enum class Form { Zero, Float, Unsigned, Signed, General };

  static uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
  }
  static float floatOf(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

  // Within the range of the form only the low mantissa bits (and without a
  // sign bit the sign) are lost; outside it the value becomes the decoded
  // all-zero field or the largest magnitude.
  float floatForm(float x) const {
    const uint32_t b = bitsOf(x);
    const uint32_t biased = (b >> 23) & 0xFFu;
    if (b == 0 || biased < firstExponent_) {
      return zeroField_;
    }
    if (biased > lastExponent_) {
      return (b >> 31) != 0 && keepSign_ ? negativeLargest_ : largest_;
    }
    return floatOf(b & keepMask_);
  }

  float unsignedForm(float x) const {
    float y = limit_ * x;
    if (y > limit_) y = limit_;
    if (y < 0) y = 0;
    if (std::isnan(y)) return 0.0f;
    const uint64_t field = static_cast<uint64_t>(y) & fieldMask_;
    return static_cast<float>(static_cast<uint32_t>(field)) / limit_;
  }

  float signedForm(float x) const {
    float y = limit_ * x;
    if (y > limit_) y = limit_;
    if (y < -limit_) y = -limit_;
    if (std::isnan(y)) return 0.0f;
    // The field keeps m + 1 bits; bit m is the sign.
    uint64_t field = static_cast<uint64_t>(static_cast<int64_t>(y)) & fieldMask_;
    if ((field & signBit_) != 0) field |= ~fieldMask_;
    return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(field))) / limit_;
  }

#if defined(__SSE2__)
  // The general form has no four-lane version: each lane goes alone.
  __m128 generalForm(__m128 x) const {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, x);
    for (float& lane : lanes) lane = (*this)(lane);
    return _mm_load_ps(lanes);
  }

  // mask ? a : b, lane by lane.
  static __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }

  __m128 floatForm(__m128 x) const {
    const __m128i b = _mm_castps_si128(x);
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(b, 23), _mm_set1_epi32(0xFF));
    const __m128i zero = _mm_or_si128(_mm_cmpeq_epi32(b, _mm_setzero_si128()),
                                      _mm_cmplt_epi32(biased, _mm_set1_epi32(static_cast<int>(firstExponent_))));
    const __m128i above = _mm_cmpgt_epi32(biased, _mm_set1_epi32(static_cast<int>(lastExponent_)));
    const __m128i negative = _mm_and_si128(_mm_srai_epi32(b, 31), _mm_set1_epi32(keepSign_ ? -1 : 0));
    const __m128i largest = select(negative, _mm_castps_si128(_mm_set1_ps(negativeLargest_)),
                                   _mm_castps_si128(_mm_set1_ps(largest_)));
    const __m128i kept = _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(keepMask_)));
    const __m128i result =
        select(zero, _mm_castps_si128(_mm_set1_ps(zeroField_)), select(above, largest, kept));
    return _mm_castsi128_ps(result);
  }

  // The clamps are written as min/max, which keep the second operand when a
  // lane is NaN, like the comparisons of the scalar form. Every field fits an
  // int32 conversion: |y| <= limit_ <= 2^31, and 2^31 itself converts to
  // 0x80000000, the low 32 bits of the scalar form's 64-bit field.
  __m128 unsignedForm(__m128 x) const {
    const __m128 limit = _mm_set1_ps(limit_);
    __m128 y = _mm_mul_ps(limit, x);
    y = _mm_min_ps(limit, y);
    y = _mm_max_ps(_mm_setzero_ps(), y);
    const __m128 nan = _mm_cmpunord_ps(y, y);
    const __m128i field = _mm_and_si128(_mm_cvttps_epi32(y), _mm_set1_epi32(static_cast<int>(fieldMask_)));
    return _mm_andnot_ps(nan, _mm_div_ps(_mm_cvtepi32_ps(field), limit));
  }

  __m128 signedForm(__m128 x) const {
    const __m128 limit = _mm_set1_ps(limit_);
    __m128 y = _mm_mul_ps(limit, x);
    y = _mm_min_ps(limit, y);
    y = _mm_max_ps(_mm_set1_ps(-limit_), y);
    const __m128 nan = _mm_cmpunord_ps(y, y);
    // Keep the field's m + 1 bits and extend bit m, the sign, over the rest.
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(31 - format_.mantissaBits));
    const __m128i field = _mm_sra_epi32(_mm_sll_epi32(_mm_cvttps_epi32(y), shift), shift);
    return _mm_andnot_ps(nan, _mm_div_ps(_mm_cvtepi32_ps(field), limit));
  }
#endif

  ComponentFormat format_;
  Form form_ = Form::General;
  // Float form.
  uint32_t firstExponent_ = 0;
  uint32_t lastExponent_ = 0;
  uint32_t keepMask_ = 0;
  bool keepSign_ = false;
  float zeroField_ = 0.0f;
  float largest_ = 0.0f;
  float negativeLargest_ = 0.0f;
  // Fixed-point form.
  float limit_ = 0.0f;
  uint64_t fieldMask_ = 0;
  uint64_t signBit_ = 0;
};

}  // namespace Zent::Tools
