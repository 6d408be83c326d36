#pragma once
// What the preview page plays: for every frame of the clip, the source's and
// the compiled clip's local pose and model-space joint positions, as the
// accuracy measure compared them, and the frames where the clip keeps keys.
#include <array>
#include <cstdint>
#include <vector>

#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/scene/document.h"
#include "zentanim/sampler.h"

namespace Zent::Check {

struct PreviewPoses {
  uint32_t frames = 0;
  uint32_t joints = 0;
  float samplePeriod = 0.0f;  // seconds per frame
  Scene::UpAxis upAxis = Scene::UpAxis::Y;
  std::vector<int32_t> parents;  // per joint; -1 for a root
  // Per frame and joint, at [frame * joints + joint].
  std::vector<Sampling::JointPose> sourceLocal;
  std::vector<Sampling::JointPose> compiledLocal;
  std::vector<std::array<float, 3>> sourcePosition;
  std::vector<std::array<float, 3>> compiledPosition;
  // Per joint and channel kind (rotation, translation, scale): the frames
  // where the clip stores a key (ascending, each once).
  std::vector<std::array<std::vector<uint32_t>, 3>> keyFrames;
};

// Collects the poses while the accuracy is measured:
//   PreviewRecorder recorder(skeleton, clip, upAxis);
//   measureAccuracy(..., recorder.observer());
//   PreviewPoses poses = recorder.finish();
// Each frame keeps the compared sample whose time is nearest the frame's
// time (the first of equals); a frame no sample reached repeats the frame
// before it.
class PreviewRecorder {
 public:
  PreviewRecorder(const Sampling::Skeleton& skeleton, const Sampling::Clip& clip, Scene::UpAxis upAxis);
  void record(const ComparedSample& sample);
  SampleObserver observer() {
    return [this](const ComparedSample& sample) { record(sample); };
  }
  PreviewPoses finish();

 private:
  PreviewPoses poses_;
  std::vector<float> frameTimes_;
  std::vector<double> distance_;  // per frame: from the kept sample's time; infinite before any
};

}  // namespace Zent::Check
