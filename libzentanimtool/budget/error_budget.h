#pragma once
// Compiling an animation within an error budget: the smallest file, among
// those the search tries, whose measured object-space error stays within a
// given distance.
//
// The budget is a largest distance E that any point at distance d (the
// shell) along a joint's axes may move in model space, with segment scale
// compensation, at any sample of the clip; per-joint limits may replace E
// (tighter for IK targets, props, the camera), and user channels have a
// limit of their own on their value. The search chooses, track by track, the
// key reduction and bit-packing tolerances and, kind by kind, the encoding;
// it measures every candidate by sampling the compiled file, and returns
// only a file whose measured errors are within every limit.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/budget/clip_measure.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Budget {

struct ErrorLimits {
  double maxError = 0.01;               // E: every joint without a limit of its own
  double shell = 1.0;                   // d
  double userChannelError = 0.01;       // largest error of a user-channel value
  std::vector<double> jointMaxErrors;   // per bind-skeleton joint; empty: E for all
};

struct BudgetTarget {
  // Byte order, statistics, optimisation and the evaluation buffer limit of
  // every candidate; the search sets the encodings and all tolerances.
  Tools::AnimationCompileSettings compile;
  AdditiveBase base;                        // for an additive clip
  std::vector<std::string> jointNames;      // per joint, for messages (else "joint <index>")
  std::vector<std::string> userChannelNames;
};

// Where the largest error of a compiled file lies.
struct WorstError {
  double error = 0.0;
  uint32_t index = 0;  // joint or user channel
  uint32_t frame = 0;
};

struct BudgetOutcome {
  Tools::CompiledAnimation compiled;
  Tools::AnimationCompileSettings settings;  // what the file was compiled with
  WorstError worstJoint;                 // the largest object-space error
  WorstError worstUserChannel;
  uint32_t compiles = 0;                 // files compiled and measured
};

// The search. Raises "libzentanimtool_budget(1)" for a limit that is not a
// positive finite number or a shell that is negative or not finite, and
// "libzentanimtool_budget(2)" when not even the most precise file the formats
// hold keeps within the limits; its message names the smallest error
// reachable, where it lies, and the limit it exceeds. Failures of the
// compile itself are raised as they are.
BudgetOutcome compileWithinBudget(const Tools::Animation& animation, const Tools::Skeleton& bindSkeleton,
                                  const ErrorLimits& limits, const BudgetTarget& target);

}  // namespace Zent::Budget
