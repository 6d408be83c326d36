// The time grid of extracted animations: merging key times, the sample
// period search and the frame count, with the guards against clips the
// runtime cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "support/test_support.h"
#include "libzentanimtool/extract/sample_times.h"

namespace {

using Zent::Extract::frameCount;
using Zent::Extract::mergeSampleTimes;
using Zent::Extract::samplePeriod;

// Checks how key times of several curves become one regular grid: merge the times, search the
// longest period that fits them, then count the frames over the span. The tests follow that order,
// and the frame count is given the period the search returned, so the two are checked together. A
// plain version of the search in this file serves as a reference for the real one. The last part
// covers spans that need more than 65535 frames, which must raise an error.
std::vector<float> merged(std::vector<std::vector<float>> curves) {
  std::vector<float> times;
  for (const auto& curve : curves) mergeSampleTimes(times, curve);
  return times;
}

TEST(MergeSampleTimes, UnitesCurvesInAscendingOrder) {
  EXPECT_EQ(merged({{0.5f, 1.0f}, {0.0f, 0.25f, 0.75f, 2.0f}}),
            (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f}));
  // 0.7 lies beyond the last merged time, so it is appended without shifting the earlier ones.
  EXPECT_EQ(merged({{0.0f, 0.5f}, {0.7f}}), (std::vector<float>{0.0f, 0.5f, 0.7f}));
}

TEST(MergeSampleTimes, TimesCloserThanATenThousandthAreOne) {
  // 0.00005 is within 0.0001 of 0, and 1.00009 is within 0.0001 of 1, so both vanish and the time
  // merged first is the one kept.
  EXPECT_EQ(merged({{0.0f, 1.0f}, {0.00005f, 1.00009f}}), (std::vector<float>{0.0f, 1.0f}));
  // 0.00015 is further than 0.0001 from 0, so it stays as a time of its own.
  EXPECT_EQ(merged({{0.0f, 1.0f}, {0.00015f}}), (std::vector<float>{0.0f, 0.00015f, 1.0f}));
}

TEST(MergeSampleTimes, KeysPastTheEndAreAppendedAsTheyAre) {
  // Past the end of the list the keys are not compared with each other.
  EXPECT_EQ(merged({{0.0f}, {0.0f, 1.0f, 1.00001f}}), (std::vector<float>{0.0f, 1.0f, 1.00001f}));
}

// The times and what they must give: the period, the span from first to last time, and the number
// of frames including both ends.
struct GridCase {
  const char* name;
  std::vector<float> times;
  float period;
  float endTime;
  uint32_t frames;
};

// Each time is computed from its index, not by adding up steps, so rounding errors do not pile up.
// A count of 31 at 1/30 ends at 1.0, because n times enclose n - 1 steps.
std::vector<float> grid(float start, float step, int count) {
  std::vector<float> times;
  for (int i = 0; i < count; ++i) times.push_back(start + static_cast<float>(i) * step);
  return times;
}

class SampleGrid : public testing::TestWithParam<GridCase> {};

TEST_P(SampleGrid, PeriodAndFrames) {
  const GridCase& c = GetParam();
  float period = samplePeriod(c.times);
  EXPECT_NEAR(period, c.period, 1e-6);
  // The span drops the start offset: 49 times at 1/24 from second 1 end at 3.0 and span 2.0. An
  // empty list has no front or back to read.
  float endTime = c.times.empty() ? 0.0f : c.times.back() - c.times.front();
  EXPECT_NEAR(endTime, c.endTime, 1e-6);
  // The count is the number of periods in the span plus one for the first frame: 0.7 / 0.1 + 1 =
  // 8. A zero span still gives one frame.
  EXPECT_EQ(frameCount(endTime, period), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleGrid,
    testing::Values(GridCase{"Irregular", {0.0f, 0.5f, 0.7f}, 0.1f, 0.7f, 8},
                    GridCase{"ThirtyPerSecond", grid(0.0f, 1.0f / 30.0f, 31), 1.0f / 30.0f, 1.0f, 31},
                    GridCase{"TwentyFourFromOneSecond", grid(1.0f, 1.0f / 24.0f, 49), 1.0f / 24.0f, 2.0f, 49},
                    GridCase{"OnlyEnds", {0.0f, 1.0f}, 1.0f, 1.0f, 2},
                    GridCase{"NoTimes", {}, 1.0f / 30.0f, 0.0f, 1},
                    GridCase{"OneTime", {2.5f}, 1.0f / 30.0f, 0.0f, 1},
                    GridCase{"WithinToleranceOfTheFirst", {0.0f, 0.0005f}, 1.0f / 30.0f, 0.0005f, 1}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// The search as single steps, without the shortcut over runs of exact
// subtractions; for grids short enough to step through.
float steppedSamplePeriod(std::vector<float> times) {
  std::sort(times.begin(), times.end());
  double a = times.front(), p = 0.03333333333333333;
  bool found = false;
  for (float time : times) {
    double b = time - a;
    if (!found) {
      // Times within 1/1024 of the start cannot set the period; 0.0005 is below that, so the
      // default of 1/30 remains.
      if (b > 1.0 / 1024) {
        p = b;
        found = true;
      }
      continue;
    }
    // Subtracts the smaller value from the larger until they agree within 1/1024. For 0, 0.5, 0.7
    // the period starts at 0.5 and b at 0.7; b falls to 0.2, then p to 0.3 and 0.1, then b to 0.1,
    // and 0.1 is the result.
    while (std::fabs(b - p) > 1.0 / 1024) {
      if (p > b) {
        // Takes n - 1 steps together and stops one short, since the full quotient could leave a
        // remainder near zero. If what is left is not above b, only one step is taken.
        double n = std::trunc(p / b), c = p - (n - 1) * b;
        p = (n > 1 && c > b) ? c : p - b;
      } else {
        double n = std::trunc(b / p), r = b - (n - 1) * p;
        b = (n > 1 && p > r) ? r : b - p;
      }
    }
  }
  return static_cast<float>(p);
}

TEST(SamplePeriod, SameResultAsSingleSteps) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-0.0004f, 0.0004f);
  for (float rate : {1.0f, 10.0f, 23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 60.0f, 120.0f}) {
    for (float start : {0.0f, 1.0f / rate, 1.0f, 12.5f}) {
      for (bool jittered : {false, true}) {
        std::vector<float> times;
        // A time k periods from the start takes about k subtractions in the stepped search, so the
        // cap of 1500 keeps the total small; at 120 per second it cuts 4800 times to 1500.
        int count = std::min(1500, static_cast<int>(rate * 40.0f));
        for (int i = 0; i < count; ++i) {
          float time = start + static_cast<float>(i) / rate;
          // The first two times stay exact, so the start and the first period are exact. Later
          // times move by at most 0.0004, less than the 1/1024 at which the search stops.
          times.push_back(jittered && i > 1 ? time + jitter(random) : time);
        }
        EXPECT_EQ(samplePeriod(times), steppedSamplePeriod(times)) << rate << " " << start << " " << jittered;
      }
    }
  }
  // Irregular times, and grids with gaps (keys on every third frame).
  for (int round = 0; round < 20; ++round) {
    std::vector<float> times = {0.0f};
    std::uniform_int_distribution<int> step(1, 4);
    float rate = round % 2 ? 30.0f : 24.0f;
    int frame = 0;
    for (int i = 0; i < 300; ++i) times.push_back(static_cast<float>(frame += step(random)) / rate);
    EXPECT_EQ(samplePeriod(times), steppedSamplePeriod(times)) << round;
  }
}

TEST(SamplePeriod, LongestRegularGrid) {
  std::vector<float> times;
  for (int i = 0; i < 65535; ++i) times.push_back(static_cast<float>(i) / 30.0f);
  float period = samplePeriod(times);
  EXPECT_NEAR(period, 1.0f / 30.0f, 1e-7);
  // 65535 times enclose 65534 periods, so the count comes back as 65535, the largest accepted.
  EXPECT_EQ(frameCount(times.back(), period), 65535u);
}

TEST(SamplePeriod, DefaultIsTheDoubleThirtiethRoundedToFloat) {
  EXPECT_EQ(samplePeriod({}), static_cast<float>(0.03333333333333333));
}

struct RejectedCase {
  const char* name;
  std::vector<float> times;
};

class RejectedGrid : public testing::TestWithParam<RejectedCase> {};

// Far-apart key times used to hang the search (a step that no longer changes
// the remainder, or billions of steps); they now fail at once.
TEST_P(RejectedGrid, FailsWithAnExplanation) {
  ZentTest::CapturedMessages messages;
  try {
    std::vector<float> times = GetParam().times;
    // Either this call or the frame count may raise the error; the test accepts both, as long as
    // identifier and message are the same.
    float period = samplePeriod(times);
    frameCount(times.back() - times.front(), period);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "animation(283)");
  }
  EXPECT_NE(messages.err().find("frames"), std::string::npos) << messages.err();
  EXPECT_NE(messages.err().find("65535"), std::string::npos) << messages.err();
}

// At 1e17 neighbouring doubles are 16 apart, so taking away 0.1 changes nothing. 1e10 is exactly
// 9765625 times 1024, so the period would shrink by 1024 about ten million times. A span of 65535
// at period 1 needs 65536 frames, one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedGrid,
    testing::Values(RejectedCase{"KeyAt1e17", {0.0f, 0.1f, 1e17f}}, RejectedCase{"KeyAt1e12", {0.0f, 0.5f, 1e12f}},
                    RejectedCase{"ManyStepsOfOneRemainder", {0.0f, 1e10f, 1e10f + 1024.0f}},
                    RejectedCase{"JustTooLong", {0.0f, 1.0f, 65535.0f}},
                    // A remainder of 2^-9 s under a period of 2^43 s: the
                    // period would shrink by 2^-9 per step.
                    RejectedCase{"TinyRemainderUnderAHugePeriod", {-8796093022208.0f, 0.0f, 0.001953125f}}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

TEST(FrameCount, LongestClipIsAccepted) {
  EXPECT_EQ(samplePeriod({0.0f, 1.0f, 65534.0f}), 1.0f);
  EXPECT_EQ(frameCount(65534.0f, 1.0f), 65535u);
}

TEST(FrameCount, OutOfRangeCountsFailBeforeTheConversion) {
  ZentTest::CapturedMessages messages;
  for (float endTime : {65535.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
    EXPECT_THROW(frameCount(endTime, 1.0f), std::runtime_error) << endTime;
  }
  // Infinity divided by infinity is NaN, which is neither above nor below a limit, so a range
  // check must be written to reject it too.
  EXPECT_THROW(frameCount(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()),
               std::runtime_error);
}

}  // namespace
