// The error budget's search. Every candidate is a full compile whose file is
// loaded and sampled as the runtime does; the measure is the accuracy
// check's. The candidates:
//
// 1. Start. Each track gets a tolerance (in the units of the compiler's
//    error measures: the largest quaternion component difference for
//    rotations, the largest component difference otherwise) from the
//    hierarchy: a rotation error at a joint moves every point of its
//    descendants in proportion to their distance from it, a translation error
//    moves them all by as much (in the parent's scale), and the tracks on the
//    chain above a joint share its limit. Half of a bit-packed track's
//    tolerance goes to key reduction, half to bit-packing.
// 2. Refinement. The compiled file is measured; every track's tolerance is
//    scaled by how far the worst joint below it (itself included) is from
//    its limit: tightened where a joint exceeds its limit, loosened where
//    there is slack. The last rounds only tighten, so that the smallest
//    candidates end within the limits.
// 3. Encodings. Kinds without tracks are plain floats (bit-packing them costs
//    a packing spec), the others bit-packed; smallest-three rotations are
//    tried with the best tolerances when bit-packed rotations need nearly as
//    many bits.
// The smallest file within every limit wins. When no candidate is within
// the limits, tolerances are halved until one is; the last resort is the most
// precise file (plain floats, only the keys that interpolation reproduces
// exactly removed), and a budget that even it exceeds is refused.
#include "libzentanimtool/budget/error_budget.h"
#include "libzentanimtool/budget/budget_tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/encoding/track_access.h"
#include "libzentanimtool/sampling/clip_builder.h"

namespace Zent::Budget {
namespace {

using Tools::TrackKind;
using Tools::TrackTolerances;

// Tolerances stay within these: below the smallest, float rounding decides;
// above the largest every track of any kind is constant.
constexpr double SMALLEST_TOLERANCE = 1e-7;
constexpr double LARGEST_TOLERANCE = 1e6;
constexpr double LARGEST_ROTATION_TOLERANCE = 2.0;
// A quaternion component error of e turns a rotation by at most about 4e
// radians (two components of e, doubled by the half angle); typically less.
constexpr double ROTATION_REACH_FACTOR = 2.5;
// The first split of a bit-packed track's tolerance: the share of key reduction.
constexpr float REDUCTION_SHARE = 0.5f;
// The refinement aims slightly below each limit. Over a limit the
// tolerances shrink by the full ratio; under it they grow by its square root,
// since loosening one track can raise the error of joints it shares with
// others.
constexpr double REFINE_TARGET = 0.97;
constexpr double REFINE_STEP_LIMIT = 4.0;
constexpr int REFINE_ROUNDS = 4;
constexpr int REPAIR_ROUNDS = 4;
// Smallest-three rotations (48 bits) are tried when bit-packed ones need
// packing tolerances this small, where their fields are nearly as wide.
constexpr double SMALLEST_3_TRIAL_TOLERANCE = 4e-5;
constexpr int TIGHTEN_ROUNDS = 24;

[[noreturn]] void fail(const char* identifier) { Tools::raiseError(identifier); }

struct Hierarchy {
  std::vector<std::vector<uint32_t>> subtree;  // per joint: itself and every descendant
  std::vector<std::vector<double>> reach;      // per joint, per subtree entry: largest distance to its shell points
  std::vector<double> parentScale;             // per joint: largest axis length of the parent's model transform
  std::vector<uint32_t> chainTracks;           // per joint: tracks with keys on the chain from the root
};

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Hierarchy buildHierarchy(const ClipMeasure& measure, const Tools::Animation& animation) {
  const Sampling::Skeleton& skeleton = measure.skeleton();
  const size_t joints = measure.joints();
  Hierarchy h;
  h.subtree.resize(joints);
  h.reach.resize(joints);
  h.parentScale.assign(joints, 1.0);
  h.chainTracks.assign(joints, 0);
  auto parentOf = [&](size_t j) -> int64_t {
    const int32_t p = j < skeleton.parents.size() ? skeleton.parents[j] : -1;
    return p >= 0 && static_cast<size_t>(p) < joints && static_cast<size_t>(p) != j ? p : -1;
  };
  auto tracksOf = [&](size_t j) {
    const Tools::JointAnimation& track = animation.jointAnimations[j];
    return static_cast<uint32_t>((track.rotationKeys.size() > 1) + (track.translationKeys.size() > 1) +
                                 (track.scaleKeys.size() > 1));
  };
  for (size_t j = 0; j < joints; ++j) {
    // Parents were made acyclic by the sampler's skeleton.
    for (int64_t a = static_cast<int64_t>(j); a >= 0; a = parentOf(static_cast<size_t>(a))) {
      h.subtree[static_cast<size_t>(a)].push_back(static_cast<uint32_t>(j));
      h.chainTracks[j] += tracksOf(static_cast<size_t>(a));
      if (h.subtree[static_cast<size_t>(a)].size() > joints) break;
    }
  }
  const double shell = measure.shell();
  for (size_t a = 0; a < joints; ++a) h.reach[a].assign(h.subtree[a].size(), 0.0);
  for (size_t k = 0; k < measure.samples(); ++k) {
    for (size_t a = 0; a < joints; ++a) {
      const Sampling::Matrix4& origin = measure.referenceModel(k, a);
      for (size_t i = 0; i < h.subtree[a].size(); ++i) {
        const ShellPoints points = shellPoints(measure.referenceModel(k, h.subtree[a][i]), shell);
        for (int axis = 0; axis < 3; ++axis) {
          double d[3];
          for (int r = 0; r < 3; ++r) d[r] = points.p[axis][r] - origin[12 + r];
          h.reach[a][i] = std::max(h.reach[a][i], length3(d));
        }
      }
      const int64_t parent = parentOf(a);
      if (parent < 0) continue;
      const Sampling::Matrix4& p = measure.referenceModel(k, static_cast<size_t>(parent));
      for (int axis = 0; axis < 3; ++axis) {
        const double column[3] = {p[axis * 4 + 0], p[axis * 4 + 1], p[axis * 4 + 2]};
        h.parentScale[a] = std::max(h.parentScale[a], length3(column));
      }
    }
  }
  return h;
}

bool hasKeys(const Tools::Animation& animation, TrackKind kind, size_t channel) {
  return !Tools::keysOf(animation, kind, channel).empty();
}

double clampTolerance(TrackKind kind, double tolerance) {
  const double largest = kind == TrackKind::Rotation ? LARGEST_ROTATION_TOLERANCE : LARGEST_TOLERANCE;
  if (!(tolerance > SMALLEST_TOLERANCE)) return SMALLEST_TOLERANCE;
  return std::min(tolerance, largest);
}

// One candidate: encodings per kind and the tolerance of every track with
// keys (in the order of tracksWithKeys).
struct Candidate {
  Tools::PerKind<uint32_t> types;
  std::vector<double> tolerance;
};

struct Evaluated {
  Candidate candidate;
  Tools::CompiledAnimation compiled;
  Tools::AnimationCompileSettings settings;
  MeasuredErrors errors;
  bool withinLimits = false;
  std::string output;  // what the compile printed
  std::string warnings;
};

class Search {
 public:
  Search(const Tools::Animation& animation, const Tools::Skeleton& bind, const ErrorLimits& limits,
         const BudgetTarget& target)
      : animation_(animation),
        bind_(bind),
        target_(target),
        measure_(animation, bind, limits.shell, target.base),
        tracks_(tracksWithKeys(animation)),
        userLimit_(limits.userChannelError) {
    jointLimits_.assign(animation.jointAnimations.size(), limits.maxError);
    for (size_t j = 0; j < jointLimits_.size() && j < limits.jointMaxErrors.size(); ++j)
      jointLimits_[j] = limits.jointMaxErrors[j];
  }

  BudgetOutcome run();

 private:
  Candidate startingCandidate() const;
  Candidate refined(const Candidate& candidate, const MeasuredErrors& errors, bool loosen) const;
  Evaluated evaluate(const Candidate& candidate);
  void keepIfBest(Evaluated&& evaluated);
  double worstRatio(const MeasuredErrors& errors) const;
  [[noreturn]] void refuse(const Evaluated& floor) const;
  WorstError worstJoint(const MeasuredErrors& errors) const;
  WorstError worstUserChannel(const MeasuredErrors& errors) const;

  const Tools::Animation& animation_;
  const Tools::Skeleton& bind_;
  const BudgetTarget& target_;
  ClipMeasure measure_;
  std::vector<TrackId> tracks_;
  std::vector<double> jointLimits_;
  double userLimit_;
  Hierarchy hierarchy_;
  std::optional<Evaluated> best_;
  uint32_t compiles_ = 0;
};

// Step 1: the tolerance of every track from the hierarchy. A track of joint a
// serves the limit of every joint j below it (itself included); the tracks
// with keys on the chain above j share j's limit, and each is given its part
// by how far its error reaches j.
Candidate Search::startingCandidate() const {
  Candidate candidate;
  const std::vector<TrackId>& tracks = tracks_;
  candidate.tolerance.resize(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) {
    const TrackKind kind = tracks[t].kind;
    const uint32_t a = tracks[t].index;
    if (kind == TrackKind::User) {
      candidate.tolerance[t] = clampTolerance(kind, userLimit_);
      continue;
    }
    double tolerance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < hierarchy_.subtree[a].size(); ++i) {
      const uint32_t j = hierarchy_.subtree[a][i];
      const double share = jointLimits_[j] / std::sqrt(std::max<uint32_t>(hierarchy_.chainTracks[j], 1));
      const double reach = std::max(hierarchy_.reach[a][i], 1e-30);
      if (kind == TrackKind::Rotation) tolerance = std::min(tolerance, share / (ROTATION_REACH_FACTOR * reach));
      if (kind == TrackKind::Translation)
        tolerance = std::min(tolerance, share / (std::sqrt(3.0) * hierarchy_.parentScale[a]));
      if (kind == TrackKind::Scale) tolerance = std::min(tolerance, share / (std::sqrt(3.0) * reach));
    }
    candidate.tolerance[t] = clampTolerance(kind, tolerance);
  }
  return candidate;
}

// Step 2: every track scaled by the worst ratio of error to limit among the
// joints it reaches.
Candidate Search::refined(const Candidate& candidate, const MeasuredErrors& errors, bool loosen) const {
  Candidate next = candidate;
  auto step = [loosen](double ratio) {
    const double wanted = REFINE_TARGET / std::max(ratio, 1e-12);
    // The square root (correctly rounded everywhere) keeps the search's
    // choices the same on every platform.
    const double factor = wanted < 1.0 ? wanted : loosen ? std::sqrt(wanted) : 1.0;
    return std::clamp(factor, 1.0 / REFINE_STEP_LIMIT, REFINE_STEP_LIMIT);
  };
  const std::vector<TrackId>& tracks = tracks_;
  for (size_t t = 0; t < tracks.size(); ++t) {
    double worst = 0.0;
    if (tracks[t].kind == TrackKind::User) {
      worst = errors.userError[tracks[t].index] / userLimit_;
    } else {
      for (uint32_t j : hierarchy_.subtree[tracks[t].index]) worst = std::max(worst, errors.jointError[j] / jointLimits_[j]);
    }
    next.tolerance[t] = clampTolerance(tracks[t].kind, next.tolerance[t] * step(worst));
  }
  return next;
}

Evaluated Search::evaluate(const Candidate& candidate) {
  Evaluated evaluated;
  evaluated.candidate = candidate;
  evaluated.settings = target_.compile;
  Tools::CompressionInfo& info = evaluated.settings.compression;
  info.compressionTypes = candidate.types;
  Tools::TrackTolerances reduction;
  for (TrackKind kind : Tools::TRACK_KINDS) {
    info.channelTolerances[kind].assign(Tools::channelCount(animation_, kind), 0.0f);
    reduction[kind].assign(Tools::channelCount(animation_, kind), 0.0f);
  }
  const std::vector<TrackId>& tracks = tracks_;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const TrackSplit split = splitTolerance(candidate.types[tracks[t].kind], static_cast<float>(candidate.tolerance[t]),
                                            REDUCTION_SHARE);
    reduction[tracks[t].kind][tracks[t].index] = split.reduction;
    info.channelTolerances[tracks[t].kind][tracks[t].index] = split.packing;
  }
  evaluated.settings.tracks = Tools::TrackCompileOptions{std::move(reduction), true};
  {
    // Only the chosen file's messages are printed, at the end.
    Tools::MessageCapture messages;
    evaluated.compiled = Tools::compileAnimationToMemory(animation_, bind_, evaluated.settings);
    evaluated.output = std::move(messages.output);
    evaluated.warnings = std::move(messages.errors);
  }
  ++compiles_;
  Sampling::ClipResult clip =
      Sampling::loadClip(evaluated.compiled.bytes.data(), evaluated.compiled.bytes.size(), measure_.skeleton());
  if (!clip.ok()) {
    Tools::errorMessage("Error: a file compiled within the error budget cannot be read back (%s)\n",
                        clip.error.c_str());
    fail("libzentanimtool_budget(3)");
  }
  evaluated.errors = measure_.measure(clip.clip);
  evaluated.withinLimits = worstRatio(evaluated.errors) <= 1.0;
  return evaluated;
}

double Search::worstRatio(const MeasuredErrors& errors) const {
  double worst = 0.0;
  for (size_t j = 0; j < errors.jointError.size(); ++j)
    if (!(errors.jointError[j] / jointLimits_[j] <= worst)) worst = errors.jointError[j] / jointLimits_[j];
  for (double error : errors.userError)
    if (!(error / userLimit_ <= worst)) worst = error / userLimit_;
  return worst;
}

void Search::keepIfBest(Evaluated&& evaluated) {
  if (!evaluated.withinLimits) return;
  if (best_ && best_->compiled.bytes.size() <= evaluated.compiled.bytes.size()) return;
  best_ = std::move(evaluated);
}

WorstError Search::worstJoint(const MeasuredErrors& errors) const {
  WorstError worst;
  for (size_t j = 0; j < errors.jointError.size(); ++j)
    if (errors.jointError[j] > worst.error) worst = {errors.jointError[j], static_cast<uint32_t>(j), errors.jointFrame[j]};
  return worst;
}

WorstError Search::worstUserChannel(const MeasuredErrors& errors) const {
  WorstError worst;
  for (size_t c = 0; c < errors.userError.size(); ++c)
    if (errors.userError[c] > worst.error) worst = {errors.userError[c], static_cast<uint32_t>(c), errors.userFrame[c]};
  return worst;
}

std::string nameOf(const std::vector<std::string>& names, uint32_t index, const char* what) {
  if (index < names.size() && !names[index].empty()) return names[index];
  return std::string(what) + " " + std::to_string(index);
}

void Search::refuse(const Evaluated& floor) const {
  // The joint (or user channel) furthest over its limit.
  const MeasuredErrors& e = floor.errors;
  size_t joint = 0;
  for (size_t j = 0; j < e.jointError.size(); ++j)
    if (e.jointError[j] / jointLimits_[j] > e.jointError[joint] / jointLimits_[joint]) joint = j;
  size_t channel = 0;
  for (size_t c = 0; c < e.userError.size(); ++c)
    if (e.userError[c] > e.userError[channel]) channel = c;
  const bool user = !e.userError.empty() &&
                    (e.jointError.empty() || e.userError[channel] / userLimit_ > e.jointError[joint] / jointLimits_[joint]);
  if (user) {
    Tools::errorMessage(
        "Error: the error budget cannot be met: user channel '%s' reaches at least %.9g at frame %u, above its limit "
        "%.9g\n",
        nameOf(target_.userChannelNames, static_cast<uint32_t>(channel), "user channel").c_str(), e.userError[channel],
        e.userFrame[channel], userLimit_);
  } else {
    Tools::errorMessage(
        "Error: the error budget cannot be met: joint '%s' reaches at least %.9g at frame %u, above its limit "
        "%.9g\n",
        nameOf(target_.jointNames, static_cast<uint32_t>(joint), "joint").c_str(), e.jointError[joint],
        e.jointFrame[joint], jointLimits_[joint]);
  }
  fail("libzentanimtool_budget(2)");
}

// The median packing tolerance of the animated rotations of a file.
double medianRotationPacking(const Evaluated& evaluated) {
  std::vector<float> tolerances;
  const std::vector<float>& packing = evaluated.settings.compression.channelTolerances[TrackKind::Rotation];
  const std::vector<float>& reduction = evaluated.settings.tracks->reduction[TrackKind::Rotation];
  for (size_t j = 0; j < packing.size(); ++j)
    if (reduction[j] > 0.0f) tolerances.push_back(packing[j]);
  if (tolerances.empty()) return 0.0;
  std::nth_element(tolerances.begin(), tolerances.begin() + tolerances.size() / 2, tolerances.end());
  return tolerances[tolerances.size() / 2];
}

BudgetOutcome Search::run() {
  hierarchy_ = buildHierarchy(measure_, animation_);
  Candidate candidate = startingCandidate();
  for (TrackKind kind : Tools::TRACK_KINDS) {
    bool stored = false;
    for (size_t c = 0; c < Tools::channelCount(animation_, kind); ++c) stored = stored || hasKeys(animation_, kind, c);
    // Plain floats cost nothing for a kind without tracks; bit-packing a packing spec.
    candidate.types[kind] = stored ? Tools::COMPRESSION_TYPE_BITPACKED : Tools::COMPRESSION_TYPE_NONE;
  }

  // Step 2, then the cheapest splits and step 2 again.
  Candidate last = candidate;
  for (int round = 0; round < REFINE_ROUNDS + REPAIR_ROUNDS; ++round) {
    Evaluated evaluated = evaluate(candidate);
    last = candidate;
    // The last rounds only tighten: they make the smallest files so far fit.
    const bool loosen = round < REFINE_ROUNDS || evaluated.withinLimits;
    candidate = refined(candidate, evaluated.errors, loosen);
    keepIfBest(std::move(evaluated));
  }
  // Step 3: smallest-three rotations with the tolerances of the best file.
  if (best_ && best_->candidate.types[TrackKind::Rotation] == Tools::COMPRESSION_TYPE_BITPACKED &&
      medianRotationPacking(*best_) < SMALLEST_3_TRIAL_TOLERANCE) {
    Candidate other = best_->candidate;
    other.types[TrackKind::Rotation] = Tools::COMPRESSION_TYPE_SMALLEST_3;
    keepIfBest(evaluate(other));
  }
  // No file within the limits yet: tighten everything until one is.
  for (int round = 0; !best_ && round < TIGHTEN_ROUNDS; ++round) {
    for (size_t t = 0; t < last.tolerance.size(); ++t)
      last.tolerance[t] = clampTolerance(tracks_[t].kind, last.tolerance[t] * 0.5);
    keepIfBest(evaluate(last));
  }
  if (!best_) {
    Candidate precise = last;
    for (TrackKind kind : Tools::TRACK_KINDS) precise.types[kind] = Tools::COMPRESSION_TYPE_NONE;
    std::fill(precise.tolerance.begin(), precise.tolerance.end(), 0.0);
    Evaluated floor = evaluate(precise);
    if (!floor.withinLimits) refuse(floor);
    best_ = std::move(floor);
  }

  BudgetOutcome outcome;
  outcome.worstJoint = worstJoint(best_->errors);
  outcome.worstUserChannel = worstUserChannel(best_->errors);
  outcome.settings = best_->settings;
  outcome.compiled = std::move(best_->compiled);
  outcome.compiles = compiles_;
  if (!best_->output.empty()) Tools::outputMessage("%s", best_->output.c_str());
  if (!best_->warnings.empty()) Tools::errorMessage("%s", best_->warnings.c_str());
  return outcome;
}

void checkLimit(double limit, const char* what) {
  if (std::isfinite(limit) && limit > 0.0) return;
  Tools::errorMessage("Error: the error budget's %s must be a positive number (%g)\n", what, limit);
  fail("libzentanimtool_budget(1)");
}

}  // namespace

BudgetOutcome compileWithinBudget(const Tools::Animation& animation, const Tools::Skeleton& bindSkeleton,
                                  const ErrorLimits& limits, const BudgetTarget& target) {
  checkLimit(limits.maxError, "largest error");
  checkLimit(limits.userChannelError, "user channel limit");
  for (double limit : limits.jointMaxErrors) checkLimit(limit, "joint limit");
  if (!(std::isfinite(limits.shell) && limits.shell >= 0.0)) {
    Tools::errorMessage("Error: the error budget's shell distance must be a number of 0 or more (%g)\n", limits.shell);
    fail("libzentanimtool_budget(1)");
  }
  if (animation.jointAnimations.size() != bindSkeleton.numJoints ||
      animation.userChannelAnimations.size() != bindSkeleton.numUserChannels) {
    // The compile's own checks name this failure.
    BudgetOutcome outcome;
    outcome.compiled = Tools::compileAnimationToMemory(animation, bindSkeleton, target.compile);
    return outcome;
  }
  Search search(animation, bindSkeleton, limits, target);
  return search.run();
}

}  // namespace Zent::Budget
