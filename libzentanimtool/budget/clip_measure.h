#pragma once
// Measuring a compiled clip against the animation it was compiled from, at
// every sample of that animation, with the accuracy check's object-space
// measure: the joints' shell points in model space, and the user-channel
// values.
#include <cstdint>
#include <vector>

#include "libzentanimtool/budget/shell_error.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/skeleton.h"
#include "zentanim/sampler.h"

namespace Zent::Budget {

// The largest error of each joint and user channel and the frame it is at.
// Non-finite errors count as infinite.
struct MeasuredErrors {
  std::vector<double> jointError;
  std::vector<uint32_t> jointFrame;
  std::vector<double> userError;
  std::vector<uint32_t> userFrame;
};

// What an additive clip is applied on when it is measured: the base
// animation, sampled as the additive compile read it (a self-additive clip's
// base is its own first frame).
struct AdditiveBase {
  const Tools::Animation* animation = nullptr;
  bool selfAdditive = false;
};

class ClipMeasure {
 public:
  // The reference poses are computed once: `source` as the compiler receives
  // it (for an additive clip the differences, applied on the base).
  ClipMeasure(const Tools::Animation& source, const Tools::Skeleton& bind, double shell, AdditiveBase base = {});

  MeasuredErrors measure(const Sampling::Clip& clip) const;

  const Sampling::Skeleton& skeleton() const { return skeleton_; }
  size_t joints() const { return joints_; }
  size_t samples() const { return sampleTimes_.size(); }
  double shell() const { return shell_; }
  // The reference model-space transform of joint j at sample k.
  const Sampling::Matrix4& referenceModel(size_t k, size_t j) const { return referenceModel_[k * joints_ + j]; }

 private:
  void basePose(float time, Sampling::Pose& pose) const;

  Sampling::Skeleton skeleton_;
  size_t joints_ = 0;
  size_t userChannels_ = 0;
  double shell_ = 1.0;
  AdditiveBase base_;
  std::vector<float> sampleTimes_;
  std::vector<uint32_t> sampleFrames_;  // frame of the compiled clip compared at each sample
  std::vector<Sampling::Matrix4> referenceModel_;  // [sample * joints + joint]
  std::vector<ShellPoints> referencePoints_;       // likewise
  std::vector<float> referenceUser_;               // [sample * userChannels + channel]
};

}  // namespace Zent::Budget
