#pragma once
// The time grid of an extracted animation: the union of all curve key times,
// the sample period that divides their offsets, and the frame count.
#include <cstdint>
#include <optional>
#include <vector>

namespace Zent::Extract {

// The runtime stores frame indices in 16 bits.
constexpr uint32_t MAX_FRAMES = 65535;

// Merges one curve's key times (in stored order) into the ascending list;
// times closer than 0.0001 s count as one.
void mergeSampleTimes(std::vector<float>& times, const std::vector<float>& keyTimes);

// The ascending times restricted to a clip's span: its start, the times
// inside it (further than 0.0001 s from its ends), and its end when it has
// one.
std::vector<float> timesWithin(const std::vector<float>& times, float start, std::optional<float> end);

// Common divisor, within 2^-10 s, of the offsets of all times from the first
// (1/30 s when no time lies further than that from the first). Raises
// "animation(268)" when the search stops making progress and "animation(283)"
// when the times span more periods than a clip may have frames.
float samplePeriod(const std::vector<float>& times);

// ceilf(endTime / samplePeriod + 0.5) as an integer; raises "animation(283)"
// beyond MAX_FRAMES.
uint32_t frameCount(float endTime, float samplePeriod);

}  // namespace Zent::Extract
