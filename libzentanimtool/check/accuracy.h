#pragma once
// Measuring a compiled animation against its source, frame by frame.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzentanimtool/core/skeleton.h"
#include "zentanim/sampler.h"
#include "libzentanimtool/check/reference.h"

namespace Zent::Check {

// The largest error of one measure and where it happens. Non-finite errors
// (a damaged value) count as infinite.
struct ErrorAt {
  double max = 0.0;
  uint32_t frame = 0;  // frame of the compiled clip
  float time = 0.0f;   // seconds from the first sample
};

struct JointAccuracy {
  std::string name;
  ErrorAt rotationDegrees;  // angle between the local rotations
  ErrorAt translation;      // distance between the local translations
  ErrorAt scale;            // largest difference of a local scale component
  ErrorAt object;           // largest distance of the three shell points in model space
};

struct UserChannelAccuracy {
  std::string name;
  ErrorAt value;
};

struct Accuracy {
  uint32_t frames = 0;
  uint32_t joints = 0;
  uint32_t userChannels = 0;
  uint64_t fileBytes = 0;
  uint64_t rawBytes = 0;  // joints x frames x 10 floats + user channels x frames floats
  double shell = 1.0;
  bool additive = false;
  std::vector<JointAccuracy> jointErrors;  // skeleton order
  std::vector<UserChannelAccuracy> userChannelErrors;
  size_t worstJoint = 0;  // by object-space error; the first joint on a tie
  ErrorAt maxObject, maxRotationDegrees, maxTranslation, maxScale;
  // Per sample of the source: its time and the frame it was compared at, and
  // per joint the object-space error at each sample (for the picture).
  std::vector<float> sampleTimes;
  std::vector<uint32_t> sampleFrames;
  std::vector<std::vector<float>> objectErrorOverTime;  // [joint][sample]
};

// What the measure compared at one sample of the source, for a caller that
// wants to see it (the preview page): per joint, the local pose and the
// model-space position of the source and of the compiled clip.
struct ComparedSample {
  float time = 0.0f;   // of the source's sample
  uint32_t frame = 0;  // of the clip it was compared at
  std::vector<Sampling::JointPose> sourceLocal;
  std::vector<Sampling::JointPose> compiledLocal;
  std::vector<std::array<float, 3>> sourcePosition;
  std::vector<std::array<float, 3>> compiledPosition;
};
using SampleObserver = std::function<void(const ComparedSample&)>;

// Compares the clip (applied to the base's pose when the reference has a
// base) with the source at every sample time of the source. Raises when the
// clip cannot belong to the source (other frame count, keys for a joint or
// user channel the source does not animate). `observer`, when given, sees
// every compared sample.
Accuracy measureAccuracy(const Reference& reference, const Tools::Skeleton& bind, const Sampling::Skeleton& skeleton,
                         const Sampling::Clip& clip, double shell, uint64_t fileBytes,
                         const SampleObserver& observer = {});

// Rotation angle in degrees between two quaternions (q and -q are one
// rotation), in double precision.
double rotationAngleDegrees(const Sampling::Float4& a, const Sampling::Float4& b);

// Joint indices, largest object-space error first.
std::vector<size_t> jointsWorstFirst(const Accuracy& accuracy);

}  // namespace Zent::Check
