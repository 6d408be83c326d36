#include "libzentanimtool/extract/sample_times.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Extract {
namespace {

constexpr float SAME_TIME = 0.0001f;
constexpr double PERIOD_TOLERANCE = 1.0 / 1024.0;

[[noreturn]] void tooManyFrames(double duration, double period) {
  Tools::errorMessage("Error: key times spanning %g s with a sample period of at most %g s make more than %u frames\n",
                      duration, period, MAX_FRAMES);
  Tools::raiseError("animation(283)");
}

// Exponent of the lowest set bit of a finite, non-zero x.
int lowestBitExponent(double x) {
  int exponent = 0;
  double mantissa = std::frexp(std::fabs(x), &exponent);
  uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  return exponent - 53 + std::countr_zero(bits);
}

// On a regular grid the search takes b - p, b - 2p, ... one step at a time,
// b / p steps for every key time. When b and p are multiples of one power of
// two 2^e and b < 2^(52+e), every value of that run is exact, so the run can
// end at once, at the value the single steps reach bit for bit: the first
// b - k p within the tolerance above p. The caller calls it where the search
// takes a plain step with n = trunc(b / p) > 1: then b / p did not round up to
// an integer, and since a quotient is never a tie and the rounding only gets
// finer as b shrinks, no later step of the run takes the shortcut either.
// Returns nothing when the values are not known to be exact.
std::optional<double> afterPlainSteps(double b, double p) {
  if (!std::isfinite(b) || !std::isfinite(p) || !(b > 0.0) || !(p > 0.0)) return std::nullopt;
  int e = std::min(lowestBitExponent(b), lowestBitExponent(p));
  if (!(b < std::ldexp(1.0, 52 + e))) return std::nullopt;
  // Each b - k p and b - k p - p below is exact.
  double k = std::max(1.0, std::ceil((b - p - PERIOD_TOLERANCE) / p));
  while ((b - k * p) - p > PERIOD_TOLERANCE) k += 1.0;
  while (k > 1.0 && (b - (k - 1.0) * p) - p <= PERIOD_TOLERANCE) k -= 1.0;
  return b - k * p;
}

}  // namespace

void mergeSampleTimes(std::vector<float>& times, const std::vector<float>& keyTimes) {
  // Curves of one clip usually share their key times: each key then meets its
  // own time and the list stays as it is.
  if (keyTimes.size() == times.size() &&
      std::equal(times.begin(), times.end(), keyTimes.begin(),
                 [](float t, float u) { return t - u < SAME_TIME && u - t < SAME_TIME; })) {
    return;
  }
  std::vector<float> merged;
  merged.reserve(times.size() + keyTimes.size());
  size_t i = 0;
  size_t k = 0;
  while (i < times.size() && k < keyTimes.size()) {
    float t = times[i];
    float u = keyTimes[k];
    if (t - u < SAME_TIME && u - t < SAME_TIME) {
      merged.push_back(t);
      ++i;
      ++k;
    } else if (u < t) {
      // Inserted before t; the next key is compared with the same t.
      merged.push_back(u);
      ++k;
    } else {
      merged.push_back(t);
      ++i;
    }
  }
  merged.insert(merged.end(), times.begin() + static_cast<std::ptrdiff_t>(i), times.end());
  // Past the end of the list the remaining keys are appended as they are.
  merged.insert(merged.end(), keyTimes.begin() + static_cast<std::ptrdiff_t>(k), keyTimes.end());
  times = std::move(merged);
}

std::vector<float> timesWithin(const std::vector<float>& times, float start, std::optional<float> end) {
  std::vector<float> within{start};
  for (float t : times) {
    if (t - start >= SAME_TIME && (!end || *end - t >= SAME_TIME)) within.push_back(t);
  }
  if (end && *end - start >= SAME_TIME) within.push_back(*end);
  return within;
}

float samplePeriod(const std::vector<float>& times) {
  std::vector<double> sorted(times.begin(), times.end());
  std::sort(sorted.begin(), sorted.end());
  double first = sorted.empty() ? 0.0 : sorted.front();
  double span = sorted.empty() ? 0.0 : sorted.back() - first;
  double period = 0.03333333333333333;
  bool found = false;
  for (double t : sorted) {
    double b = t - first;
    if (!found) {
      if (b > PERIOD_TOLERANCE) {
        period = b;
        found = true;
      }
      continue;
    }
    while (std::fabs(b - period) > PERIOD_TOLERANCE) {
      // Neither b nor the period grows, and the search ends with the period
      // within the tolerance of b; the clip spans `span`. Once that span
      // holds more than MAX_FRAMES + 1 of the largest period still possible,
      // the frame count is out of range whatever the search would find, so
      // it stops here. This also bounds the number of steps.
      double largestPeriod = std::min(period, b + PERIOD_TOLERANCE);
      if (!(span <= (MAX_FRAMES + 1.0) * largestPeriod)) tooManyFrames(span, largestPeriod);
      if (period > b) {
        double n = std::trunc(period / b);
        double c = period - (n - 1.0) * b;
        double next = (n > 1.0 && c > b) ? c : period - b;
        if (next == period) break;
        period = next;
      } else {
        double n = std::trunc(b / period);
        double reduced = b - (n - 1.0) * period;
        double next;
        if (n > 1.0 && period > reduced) {
          next = reduced;
        } else {
          std::optional<double> skipped;
          if (n > 1.0) skipped = afterPlainSteps(b, period);
          next = skipped ? *skipped : b - period;
        }
        if (next == b) break;
        b = next;
      }
    }
    if (std::fabs(b - period) > PERIOD_TOLERANCE) {
      Tools::errorMessage("Error: no sample period found for key times up to %g s (the search makes no progress)\n",
                          t);
      Tools::raiseError("animation(268)");
    }
  }
  return static_cast<float>(period);
}

uint32_t frameCount(float endTime, float samplePeriod) {
  float frames = std::ceil(endTime / samplePeriod + 0.5f);
  // Checked before the conversion, which is undefined out of range; NaN
  // (from infinite key times) fails the test too.
  if (!(frames >= 0.0f && frames <= static_cast<float>(MAX_FRAMES))) {
    Tools::errorMessage("Error: a duration of %g s at a sample period of %g s makes %g frames (at most %u)\n",
                        endTime, samplePeriod, frames, MAX_FRAMES);
    Tools::raiseError("animation(283)");
  }
  return static_cast<uint32_t>(frames);
}

}  // namespace Zent::Extract
