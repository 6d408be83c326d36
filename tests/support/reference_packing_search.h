#pragma once
// The packing-spec search written the straightforward way: every narrowing
// step judged by passesTolerance over the whole list. The library's faster
// search must choose exactly the same spec.
#include <array>
#include <optional>
#include <vector>

#include "libzentanimtool/encoding/bitpacking.h"

namespace ZentTest {

inline uint32_t referenceTotalBits(const Zent::Tools::PackingSpec& spec) {
  uint32_t total = 0;
  for (const Zent::Tools::ComponentFormat& f : spec.components) total += f.signBits + f.exponentBits + f.mantissaBits;
  return total;
}

// The chosen spec, or nullopt when no spec passes.
inline std::optional<Zent::Tools::PackingSpec> referencePackingSearch(const std::vector<std::array<float, 4>>& values,
                                                                      Zent::Tools::PackingSpec start, float tolerance,
                                                                      bool rotation) {
  using Zent::Tools::ComponentFormat;
  using Zent::Tools::PackingSpec;
  PackingSpec best = start;
  for (uint32_t pass = 0; pass < (rotation ? 4u : 1u); ++pass) {
    PackingSpec trial = start;
    trial.droppedComponent = rotation ? pass : 3;
    for (ComponentFormat& f : trial.components) {
      const auto narrow = [&](uint32_t& count) {
        while (count > 0) {
          --count;
          if (!Zent::Tools::passesTolerance(values, trial, tolerance, rotation)) {
            ++count;
            return;
          }
        }
      };
      narrow(f.exponentBits);
      narrow(f.mantissaBits);
      narrow(f.signBits);
      const ComponentFormat found = f;
      f.exponentBits = 0;
      f.mantissaBits = found.exponentBits + found.mantissaBits;
      narrow(f.mantissaBits);
      if (!(f.signBits + f.mantissaBits < found.signBits + found.exponentBits + found.mantissaBits)) f = found;
    }
    if (referenceTotalBits(trial) < referenceTotalBits(best)) best = trial;
  }
  if (!Zent::Tools::passesTolerance(values, best, tolerance, rotation)) return std::nullopt;
  return best;
}

}  // namespace ZentTest
