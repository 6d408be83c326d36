#pragma once
// The inner loops of the packing search: the first key, in index order, that
// a candidate format fails. On x86-64 four keys are judged at once with SSE2;
// every lane follows the scalar single-precision operations in the same order,
// so the verdicts and the key found are those of the scalar loops.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libzentanimtool/encoding/component_round_trip.h"

namespace Zent::Tools {

// What a rotation pass prepares for each key while one component is narrowed
// (one entry per key in each column): the stored component, its value at
// its slot, the dropped component's value, the squares of the two other
// decoded components, and the largest differences and sums over their slots.
struct RotationKeyColumns {
  const float* stored = nullptr;
  const float* valueAtSlot = nullptr;
  const float* valueDropped = nullptr;
  const float* squareA = nullptr;
  const float* squareB = nullptr;
  const float* difference = nullptr;
  const float* sum = nullptr;
};

// The columns of one rotation pass, which drops component `dropped`, while
// stored component `narrowed` is narrowed and the other two (in stored
// order) go through `first` and `second`. The encoder stores -v when the
// dropped component is negative.
class RotationKeyTable {
 public:
  void prepare(const std::vector<std::array<float, 4>>& values, uint32_t dropped, uint32_t narrowed,
               const ComponentRoundTrip& first, const ComponentRoundTrip& second);
  const RotationKeyColumns& columns() const { return columns_; }
  const std::vector<uint32_t>& storedBits() const { return storedBits_; }

 private:
  std::vector<float> stored_, valueAtSlot_, valueDropped_, squareA_, squareB_, difference_, sum_;
  std::vector<uint32_t> storedBits_;  // of stored_
  RotationKeyColumns columns_;
};

// The keys a step between neighbouring float forms can change: those whose
// stored component (bits) has cutBit set or a biased exponent outside
// [first, first + span]; less those marked in `proven` (when given), which
// are known to pass.
struct KeyChangeFilter {
  const uint32_t* bits = nullptr;
  uint32_t cutBit = 0;
  uint32_t first = 0;
  uint32_t span = 0;
  const uint32_t* proven = nullptr;  // all bits set for a key known to pass, else 0

  bool changes(size_t i) const {
    if (proven != nullptr && proven[i] != 0) return false;
    return ((bits[i] >> 23) & 0xFFu) - first > span || (bits[i] & cutBit) != 0;
  }
};

// Marks in `proven` (all bits set, else 0) each of the first `count` keys
// that passes under every float form between `wide` and `narrow`, two float
// forms that differ only in their mantissa bits (component `narrowed`, as
// for firstFailingRotationKey). Such forms keep the same exponent range and
// only cut mantissa bits, so a key within the range has its decoded
// component between those under the two forms, of the same sign; every step
// of the error (sums, squares, the square root, differences, largest and
// smallest) is monotonic in its operands, so the error under any form between
// is at most the smallest of the largest differences and of the largest sums
// that the two ends can give. Keys outside the range or with values that
// are not finite are not marked.
void proveRotationKeys(const RotationKeyColumns& keys, uint32_t narrowed, const ComponentFormat& wide,
                       const ComponentFormat& narrow, float tolerance, size_t count, uint32_t* proven);

// The first key in [begin, end) (and passing the filter, when there is one)
// whose rotation error exceeds tolerance once component `narrowed` (0 to 2,
// in stored order) goes through roundTrip; end when there is none.
size_t firstFailingRotationKey(const RotationKeyColumns& keys, uint32_t narrowed, const ComponentRoundTrip& roundTrip,
                               float tolerance, size_t begin, size_t end, const KeyChangeFilter* filter = nullptr);

// The first value in [begin, end) whose round trip lies farther than
// tolerance from it; end when there is none.
size_t firstFailingValue(const float* values, const ComponentRoundTrip& roundTrip, float tolerance, size_t begin,
                         size_t end);

}  // namespace Zent::Tools
