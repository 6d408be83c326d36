#include "libzentanimtool/encoding/bitpacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/component_round_trip.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/encoding/packing_scan.h"

namespace Zent::Tools {

namespace {

using Value = std::array<float, 4>;

uint32_t floatBits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Every bit count of the spec; the search compares candidates by this total.
uint32_t totalBits(const PackingSpec& spec) {
  uint32_t total = 0;
  for (const ComponentFormat& f : spec.components) total += f.width();
  return total;
}

// The error of one value once stored under spec and read back.
float storedError(const float v[4], const PackingSpec& spec, bool rotation) {
  float decoded[4];
  if (rotation) {
    uint32_t fields[3];
    encodePacked(TrackKind::Rotation, spec, v, fields);
    for (uint32_t k = 0; k < 3; ++k) fields[k] = cutToWidth(fields[k], spec.components[k]);
    decodePacked(TrackKind::Rotation, spec, fields, decoded);
    return rotationError(v, decoded);
  }
  for (uint32_t k = 0; k < 3; ++k) {
    const ComponentFormat& f = spec.components[k];
    decoded[k] = decodeComponent(f, cutToWidth(encodeComponent(f, v[k]), f));
  }
  decoded[3] = v[3];  // not stored
  return vectorError(v, decoded);
}

// Narrows one component in the order the search prescribes. test(format)
// judges the whole spec with this component in the given format.
template <class Test>
void narrowComponent(ComponentFormat& format, const Test& test) {
  const auto narrow = [&](uint32_t& count) {
    while (count > 0) {
      --count;
      if (!test(format)) {
        ++count;
        return;
      }
    }
  };
  narrow(format.exponentBits);
  narrow(format.mantissaBits);
  narrow(format.signBits);
  // Fixed-point attempt: the same bits without an exponent, kept only when narrower.
  const ComponentFormat found = format;
  format.exponentBits = 0;
  format.mantissaBits = found.exponentBits + found.mantissaBits;
  narrow(format.mantissaBits);
  if (!(format.width() < found.width())) {
    format = found;
  }
}

// The first failing index of a scan over [0, count) that starts at `start`
// and wraps round; firstFailing(begin, end) scans one stretch in order.
template <class FirstFailing>
std::optional<size_t> firstFailingFrom(size_t start, size_t count, const FirstFailing& firstFailing) {
  const size_t late = firstFailing(start, count);
  if (late != count) return late;
  const size_t early = firstFailing(0, start);
  if (early != start) return early;
  return std::nullopt;
}

// Translations, scales and user channels: the error is the largest component
// difference and component 3 is kept exactly, so a spec passes exactly when
// the tolerance is not negative (or there are no keys) and each stored
// component passes on its own. Only the distinct values of a component matter.
class ComponentWiseSearch {
 public:
  ComponentWiseSearch(const std::vector<Value>& values, float tolerance)
      : tolerance_(tolerance), anyValue_(!values.empty()) {
    for (uint32_t k = 0; k < 3; ++k) {
      std::vector<uint32_t> bits;
      bits.reserve(values.size());
      for (const Value& v : values) bits.push_back(floatBits(v[k]));
      std::sort(bits.begin(), bits.end());
      bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
      distinct_[k].reserve(bits.size());
      for (uint32_t b : bits) {
        float x;
        std::memcpy(&x, &b, sizeof x);
        distinct_[k].push_back(x);
      }
    }
  }

  // Returns whether the narrowed trial is known to pass.
  bool run(PackingSpec& trial) {
    // A negative tolerance fails every key, whatever the spec.
    const bool toleranceHolds = !anyValue_ || !(0.0f > tolerance_);
    bool passes[3];
    for (uint32_t k = 0; k < 3; ++k) passes[k] = toleranceHolds && componentPasses(k, trial.components[k]);
    for (uint32_t k = 0; k < 3; ++k) {
      const bool othersPass = toleranceHolds && passes[(k + 1) % 3] && passes[(k + 2) % 3];
      narrowComponent(trial.components[k], [&](const ComponentFormat& format) {
        if (!othersPass || !componentPasses(k, format)) {
          return false;
        }
        passes[k] = true;  // a failed step restores a format whose result passes[k] still holds
        return true;
      });
    }
    return passes[0] && passes[1] && passes[2];
  }

 private:
  bool componentPasses(uint32_t k, const ComponentFormat& format) {
    const std::vector<float>& values = distinct_[k];
    const ComponentRoundTrip roundTrip(format);
    // Start at the value that failed last: it is the likeliest to fail again.
    const std::optional<size_t> failing = firstFailingFrom(start_[k], values.size(), [&](size_t begin, size_t end) {
      return firstFailingValue(values.data(), roundTrip, tolerance_, begin, end);
    });
    if (failing) start_[k] = *failing;
    return !failing;
  }

  float tolerance_;
  bool anyValue_;
  std::vector<float> distinct_[3];
  size_t start_[3] = {0, 0, 0};
};

// Whether the round trip of `format` is the plain float form: exponent and
// mantissa bits cut, the value kept as it is within the exponent range.
bool isFloatForm(const ComponentFormat& format) {
  return format.signBits <= 1 && format.exponentBits > 0 && format.exponentBits <= 8 && format.mantissaBits <= 23;
}

// The biased exponents a float form keeps as they are: [first, last].
uint32_t firstKeptExponent(uint32_t exponentBits) { return 128 - (1u << (exponentBits - 1)); }
uint32_t lastKeptExponent(uint32_t exponentBits) { return firstKeptExponent(exponentBits) + (1u << exponentBits) - 1; }

// The keys whose round trip under `to` can differ from that under `from`
// (`bits` holds the keys' stored components); nullopt when the two formats
// are not neighbouring float forms, and every key may differ. Within its
// exponent range a float form only masks mantissa bits, so one exponent bit
// less changes only the values outside the narrower range, and one mantissa
// bit less only the values that have that bit set and those outside the range
// (which decode to the all-zero field or the largest magnitude of the form).
// Zeros and subnormals always count as changed.
std::optional<KeyChangeFilter> changeFilter(const std::vector<uint32_t>& bits, const ComponentFormat& from,
                                            const ComponentFormat& to) {
  if (!isFloatForm(from) || !isFloatForm(to) || from.signBits != to.signBits) return std::nullopt;
  KeyChangeFilter filter;
  filter.bits = bits.data();
  if (to.exponentBits == from.exponentBits && to.mantissaBits + 1 == from.mantissaBits) {
    filter.cutBit = 1u << (23 - from.mantissaBits);
  } else if (!(to.mantissaBits == from.mantissaBits && to.exponentBits + 1 == from.exponentBits)) {
    return std::nullopt;
  }
  // The range of `to` lies within that of `from`.
  filter.first = std::max<uint32_t>(firstKeptExponent(to.exponentBits), 1);
  filter.span = lastKeptExponent(to.exponentBits) - filter.first;
  return filter;
}

// One pass of the rotation search (one dropped component). While component k
// is narrowed the decoded values of the other two stay fixed, so their part of
// the rebuilt square sum and of the error is prepared once per key. The
// verdict on a key then depends only on its decoded component k: after a
// format has passed, a neighbouring candidate needs only the keys whose
// decoded value it changes judged.
class RotationPass {
 public:
  RotationPass(const std::vector<Value>& values, uint32_t dropped, float tolerance)
      : values_(values), dropped_(dropped), tolerance_(tolerance) {}

  // Returns whether the narrowed trial is known to pass: its last component
  // ended on a format that passed with the others as they are.
  bool run(PackingSpec& trial) {
    bool trialPasses = false;
    for (uint32_t k = 0; k < 3; ++k) {
      prepare(trial, k);
      // When the trial as it stands is known to pass, component k's format
      // counts as passed, and its first narrower neighbour needs only the
      // keys it changes judged.
      if (trialPasses) passed_ = trial.components[k];
      narrowComponent(trial.components[k], [&](const ComponentFormat& format) {
        const bool passes = passesFormat(k, format);
        if (passes) passed_ = format;
        return passes;
      });
      trialPasses = passed_ && *passed_ == trial.components[k];
    }
    return trialPasses;
  }

 private:
  void prepare(const PackingSpec& trial, uint32_t k) {
    uint32_t others[2];
    for (uint32_t j = 0, n = 0; j < 3; ++j) {
      if (j != k) others[n++] = j;
    }
    const ComponentRoundTrip first(trial.components[others[0]]);
    const ComponentRoundTrip second(trial.components[others[1]]);
    table_.prepare(values_, dropped_, k, first, second);
    passed_.reset();
    provenNarrowest_.reset();
  }

  // After a format has passed, keys that a neighbouring format decodes alike
  // pass again: only the others are judged, in index order.
  bool passesFormat(uint32_t k, const ComponentFormat& format) {
    const ComponentRoundTrip roundTrip(format);
    const size_t count = values_.size();
    const std::optional<KeyChangeFilter> filter =
        passed_ ? changeFilter(table_.storedBits(), *passed_, format) : std::nullopt;
    if (filter) {
      KeyChangeFilter unproven = *filter;
      if (filter->cutBit != 0) unproven.proven = provenKeys(k, format);
      const size_t failing = firstFailingRotationKey(table_.columns(), k, roundTrip, tolerance_, 0, count, &unproven);
      if (failing == count) return true;
      start_ = failing;
      return false;
    }
    const std::optional<size_t> failing = firstFailingFrom(start_, count, [&](size_t begin, size_t end) {
      return firstFailingRotationKey(table_.columns(), k, roundTrip, tolerance_, begin, end);
    });
    if (failing) start_ = *failing;
    return !failing;
  }

  // The keys known to pass `format`, one mantissa bit narrower than the last
  // format that passed, or null. Once for each mantissa descent, keys are
  // proven for every width from that of the last format that passed down to
  // the width at which cutting the mantissa of a value up to 1 costs at most
  // the tolerance: most keys pass all of these steps, and then need no
  // judging on the way down.
  const uint32_t* provenKeys(uint32_t k, const ComponentFormat& format) {
    const bool sameDescent = provenNarrowest_ && provenNarrowest_->signBits == format.signBits &&
                             provenNarrowest_->exponentBits == format.exponentBits &&
                             format.mantissaBits <= provenWidestMantissa_;
    if (!sameDescent) {
      ComponentFormat narrowest = format;
      narrowest.mantissaBits = std::min(format.mantissaBits, provenMantissaBits_);
      provenNarrowest_ = narrowest;
      provenWidestMantissa_ = passed_->mantissaBits;
      // Proving costs about two judgements of every key: worth it for three steps or more.
      provenUsable_ = format.mantissaBits >= narrowest.mantissaBits + 2;
      if (provenUsable_) {
        proven_.resize(values_.size());
        proveRotationKeys(table_.columns(), k, *passed_, narrowest, tolerance_, values_.size(), proven_.data());
      }
    }
    return provenUsable_ && format.mantissaBits >= provenNarrowest_->mantissaBits ? proven_.data() : nullptr;
  }

  // The narrowest mantissa whose cut costs a value up to 1 at most the tolerance.
  static uint32_t toleranceMantissa(float tolerance) {
    uint32_t bits = 0;
    while (bits < 23 && std::ldexp(1.0f, -static_cast<int>(bits)) > tolerance) ++bits;
    return bits;
  }

  const std::vector<Value>& values_;
  uint32_t dropped_;
  float tolerance_;
  size_t start_ = 0;
  RotationKeyTable table_;
  std::optional<ComponentFormat> passed_;  // the last format of component k that passed
  // Keys proven to pass every format from provenNarrowest_ to the same form
  // with provenWidestMantissa_ mantissa bits (when provenUsable_).
  uint32_t provenMantissaBits_ = toleranceMantissa(tolerance_);
  std::vector<uint32_t> proven_;
  std::optional<ComponentFormat> provenNarrowest_;
  uint32_t provenWidestMantissa_ = 0;
  bool provenUsable_ = false;
};

// The values without repeats of the value before: a held pose is judged
// once. Further repeats only cost time.
std::vector<Value> withoutHeldRepeats(const std::vector<Value>& values) {
  std::vector<Value> kept;
  kept.reserve(values.size());
  for (const Value& v : values) {
    if (kept.empty() || std::memcmp(kept.back().data(), v.data(), sizeof v) != 0) kept.push_back(v);
  }
  return kept;
}

std::vector<Value> valuesOf(const std::vector<AnimationKey>& keys) {
  std::vector<Value> values;
  values.reserve(keys.size());
  for (const AnimationKey& key : keys) values.push_back({key.value[0], key.value[1], key.value[2], key.value[3]});
  return values;
}

}  // namespace

bool passesTolerance(const float (*values)[4], size_t count, const PackingSpec& spec, float tolerance, bool rotation) {
  for (size_t i = 0; i < count; ++i) {
    if (storedError(values[i], spec, rotation) > tolerance) {
      return false;
    }
  }
  return true;
}

bool passesTolerance(const std::vector<Value>& values, const PackingSpec& spec, float tolerance, bool rotation) {
  static_assert(sizeof(Value) == sizeof(float[4]));
  return passesTolerance(reinterpret_cast<const float(*)[4]>(values.data()), values.size(), spec, tolerance, rotation);
}

bool passesTolerance(const std::vector<AnimationKey>& keys, const PackingSpec& spec, float tolerance, bool rotation) {
  for (const AnimationKey& key : keys) {
    if (storedError(key.value, spec, rotation) > tolerance) {
      return false;
    }
  }
  return true;
}

bool searchPackingSpec(const std::vector<Value>& values, PackingSpec& spec, float tolerance, bool rotation) {
  // Whether a spec passes does not depend on the order of the values or on repeats.
  const std::vector<Value> judged = withoutHeldRepeats(values);
  PackingSpec best = spec;
  const auto consider = [&](const PackingSpec& trial) {
    if (totalBits(trial) < totalBits(best)) best = trial;
  };
  if (rotation) {
    for (uint32_t dropped = 0; dropped < 4; ++dropped) {
      PackingSpec trial = spec;
      trial.droppedComponent = dropped;
      RotationPass(judged, dropped, tolerance).run(trial);
      consider(trial);
    }
  } else {
    PackingSpec trial = spec;
    trial.droppedComponent = 3;
    ComponentWiseSearch(judged, tolerance).run(trial);
    consider(trial);
  }
  // The chosen spec is judged once more key by key through the encoder
  // itself: a spec that fails it is never written.
  if (!passesTolerance(judged, best, tolerance, rotation)) return false;
  spec = best;
  return true;
}

void findPackingSpec(const std::vector<Value>& values, PackingSpec& spec, float tolerance, bool rotation) {
  if (!searchPackingSpec(values, spec, tolerance, rotation)) {
    errorMessage("Error: unable to compress channel, tolerance is too low\n");
    raiseError("libzentanimtool_bitpacking(541)");
  }
}

void findPackingSpec(const std::vector<AnimationKey>& keys, PackingSpec& spec, float tolerance, bool rotation) {
  findPackingSpec(valuesOf(keys), spec, tolerance, rotation);
}

}  // namespace Zent::Tools
