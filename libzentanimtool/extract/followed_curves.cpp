#include "libzentanimtool/extract/followed_curves.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <utility>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/key_math.h"
#include "libzentanimtool/extract/sample_times.h"

namespace Zent::Extract {
namespace {

using Scene::AnimatedObject;
using Scene::Interpolation;

constexpr double MIN_PERIOD = 1.0 / 1024.0;
constexpr uint32_t MAX_FACTOR = 256;

// A curved segment of one animated object, from key time `start` to `end`.
struct Span {
  AnimatedObject* object;
  float start;
  float end;
  bool rotation;  // the object is a quaternion
};

std::vector<Span> curvedSpans(const std::vector<AnimatedObject*>& objects) {
  std::vector<Span> spans;
  std::unordered_set<const AnimatedObject*> seen;
  for (AnimatedObject* object : objects) {
    if (!seen.insert(object).second) continue;
    std::set<std::pair<float, float>> segments;
    for (size_t v = 0; v < object->valueCount(); ++v) {
      const Scene::Curve* curve = object->curve(v);
      if (curve == nullptr || !curve->followedBetweenKeys) continue;
      const std::vector<float>& t = curve->times.list();
      for (size_t k = 0; k + 1 < t.size(); ++k) {
        Interpolation interpolation = k < curve->interpolations.size() ? curve->interpolations[k] : Interpolation::Linear;
        bool curved = interpolation == Interpolation::Hermite || interpolation == Interpolation::Bezier;
        if (curved && t[k + 1] > t[k]) segments.emplace(t[k], t[k + 1]);
      }
    }
    for (const auto& [start, end] : segments) spans.push_back({object, start, end, object->valueCount() == 4});
  }
  return spans;
}

// The object's values at t, as a four-component value.
Tools::AnimationKey valueAt(AnimatedObject& object, float t) {
  object.evaluate(t);
  Tools::AnimationKey key;
  key.time = t;
  for (size_t v = 0; v < object.valueCount() && v < 4; ++v) key.value[v] = object.value(v);
  return key;
}

// The times of the span's samples on a grid of `step` from `first`: its ends
// and the grid points strictly between them.
std::vector<float> spanSamples(const Span& span, double first, double step) {
  std::vector<float> samples{span.start};
  const int64_t from = std::llround((span.start - first) / step);
  const int64_t to = std::llround((span.end - first) / step);
  for (int64_t j = from + 1; j < to; ++j) samples.push_back(static_cast<float>(first + static_cast<double>(j) * step));
  samples.push_back(span.end);
  return samples;
}

// The largest distance between the curve and the straight lines (rotations:
// the interpolation the runtime uses) between the samples, tested at a
// quarter, the middle and three quarters of each step.
float spanError(const Span& span, const std::vector<float>& samples) {
  float worst = 0.0f;
  Tools::AnimationKey a = valueAt(*span.object, samples.front());
  for (size_t s = 1; s < samples.size(); ++s) {
    const Tools::AnimationKey b = valueAt(*span.object, samples[s]);
    for (float quarter : {0.25f, 0.5f, 0.75f}) {
      // The line at the very time the curve is evaluated at, so that the
      // rounding of that time does not count as distance.
      const Tools::AnimationKey actual = valueAt(*span.object, a.time + (b.time - a.time) * quarter);
      const float u = (actual.time - a.time) / (b.time - a.time);
      float line[4];
      if (span.rotation) {
        Tools::interpolateRotation(a, b, u, line);
        worst = std::max(worst, Tools::rotationError(line, actual.value));
      } else {
        Tools::interpolateLinear(a, b, u, line);
        worst = std::max(worst, Tools::vectorError(line, actual.value));
      }
    }
    a = b;
  }
  return worst;
}

// How far key times lie from the grid of `period` (the period search allows
// them to stray a little).
double largestOffGrid(const std::vector<float>& times, double period) {
  double largest = 0.0;
  for (float t : times) {
    double steps = (static_cast<double>(t) - times.front()) / period;
    largest = std::max(largest, std::fabs(steps - std::round(steps)) * period);
  }
  return largest;
}

}  // namespace

std::optional<FollowedGrid> followCurvesBetweenKeys(const std::vector<AnimatedObject*>& objects,
                                                    const std::vector<float>& times, float period, uint64_t maxTimes) {
  if (times.size() < 2) return std::nullopt;
  std::vector<Span> spans = curvedSpans(objects);
  const double first = times.front();
  const double coarse = period;

  // The spans whose straight line strays from the curve.
  std::vector<Span> needing;
  for (const Span& span : spans) {
    if (spanError(span, {span.start, span.end}) > FOLLOWED_CURVE_TOLERANCE) needing.push_back(span);
  }
  if (needing.empty()) return std::nullopt;

  // Whether the limits allow a grid finer by `factor`.
  const double duration = static_cast<double>(times.back()) - first;
  const double offGrid = largestOffGrid(times, coarse);
  auto allowed = [&](uint32_t factor) {
    const double step = coarse / factor;
    if (factor > 1 && (step < MIN_PERIOD || step <= 4.0 * offGrid)) return false;
    if (duration / step + 2.0 > MAX_FRAMES) return false;
    uint64_t added = 0;
    for (const Span& span : needing) {
      int64_t points = std::llround((span.end - span.start) / step) - 1;
      added += points > 0 ? static_cast<uint64_t>(points) : 0;
    }
    return times.size() + added <= maxTimes;
  };
  auto errorAt = [&](uint32_t factor) {
    float worst = 0.0f;
    for (const Span& span : needing) worst = std::max(worst, spanError(span, spanSamples(span, first, coarse / factor)));
    return worst;
  };

  // The key grid itself may do; otherwise straight-line error falls with the
  // square of the step.
  uint32_t factor = 1;
  float error = errorAt(1);
  if (error > FOLLOWED_CURVE_TOLERANCE) {
    // Clamped before it becomes an integer: a wild curve can ask for any factor.
    const float wanted = std::ceil(std::sqrt(error / FOLLOWED_CURVE_TOLERANCE));
    factor = wanted >= static_cast<float>(MAX_FACTOR) ? MAX_FACTOR : std::max(2u, static_cast<uint32_t>(wanted));
    while (factor > 1 && !allowed(factor)) --factor;
    error = errorAt(factor);
    while (error > FOLLOWED_CURVE_TOLERANCE) {
      uint32_t finer = factor + std::max<uint32_t>(1, factor / 8);
      if (finer > MAX_FACTOR || !allowed(finer)) break;
      factor = finer;
      error = errorAt(factor);
    }
  }
  if (!allowed(factor)) {
    Tools::warningMessage("Warning: curves between keys are sampled at their keys only: more samples would exceed the "
                        "clip's limits\n");
    return std::nullopt;
  }
  if (error > FOLLOWED_CURVE_TOLERANCE) {
    Tools::warningMessage("Warning: curves between keys are followed within %g only: a finer grid would exceed the "
                        "clip's limits\n",
                        static_cast<double>(error));
  }

  const double step = coarse / factor;
  FollowedGrid grid;
  grid.samplePeriod = static_cast<float>(step);
  // The grid points of the spans, unless a time is already on that point.
  std::set<int64_t> taken;
  for (float t : times) taken.insert(std::llround((t - first) / step));
  std::vector<float> added;
  for (const Span& span : needing) {
    const std::vector<float> samples = spanSamples(span, first, step);
    for (size_t s = 1; s + 1 < samples.size(); ++s) {
      if (taken.insert(std::llround((samples[s] - first) / step)).second) added.push_back(samples[s]);
    }
  }
  std::sort(added.begin(), added.end());
  grid.times.resize(times.size() + added.size());
  std::merge(times.begin(), times.end(), added.begin(), added.end(), grid.times.begin());
  return grid;
}

}  // namespace Zent::Extract
