#pragma once
// Measuring a compiled animation against its source document evaluated on
// its own: at every key time of the source and at several times per frame of
// the clip, the source's curves with their own interpolation against the
// clip played as the runtime plays it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libzentanimtool/check/check_settings.h"
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/core/skeleton.h"
#include "zentanim/sampler.h"

namespace Zent::Check {

// Times measured per frame of the clip (its time and the middle of the frame),
// besides the source's own key times; the peak between them is searched for.
constexpr uint32_t SUB_STEPS = 2;

// The largest error of one measure and where it happens. Non-finite errors
// (a damaged value) count as infinite.
struct ErrorAt {
  double max = 0.0;
  uint32_t frame = 0;  // the compiled clip's frame nearest to the time
  float time = 0.0f;   // seconds of the clip (from the source's first key)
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
  ClipKind kind = ClipKind::Absolute;
  uint32_t frames = 0;
  float samplePeriod = 0.0f;  // the clip's seconds per frame
  uint32_t joints = 0;
  uint32_t userChannels = 0;
  uint64_t fileBytes = 0;
  uint64_t rawBytes = 0;  // joints x frames x 10 floats + user channels x frames floats
  double shell = 1.0;
  bool additive = false;  // kind is Additive or SelfAdditive
  std::string unitName;   // the source document's unit of length
  double unitMeters = 1.0;
  uint32_t sourceKeyTimes = 0;  // distinct key times of the source's curves
  uint32_t subSteps = SUB_STEPS;
  std::vector<JointAccuracy> jointErrors;  // skeleton order
  std::vector<UserChannelAccuracy> userChannelErrors;
  size_t worstJoint = 0;  // by object-space error; the first joint on a tie
  size_t worstUserChannel = 0;
  ErrorAt maxObject, maxRotationDegrees, maxTranslation, maxScale, maxUser;
  // The largest object-space error at the source's key times, and between
  // them (motion the clip does not follow between the keys).
  ErrorAt maxObjectAtKeys, maxObjectBetweenKeys;
  // Per measured time: the clip time, the nearest frame, whether it is a key
  // time of the source, and per joint the object-space error (for pictures).
  std::vector<float> sampleTimes;
  std::vector<uint32_t> sampleFrames;
  std::vector<uint8_t> sampleIsKey;
  std::vector<std::vector<float>> objectErrorOverTime;  // [joint][sample]
};

// The documents and the clip of one check.
struct CheckInputs {
  const Tools::Skeleton& bind;
  const Sampling::Skeleton& skeleton;
  const Sampling::Clip& clip;
  SourceDocument& source;
  SourceDocument* base = nullptr;  // with ClipKind::Additive
  ClipKind kind = ClipKind::Absolute;
  double shell = 1.0;
};

// What the measure compared at one time, for a caller that wants to see it
// (the preview page): per joint, the local pose and the model-space position
// of the source and of the compiled clip.
struct ComparedSample {
  float time = 0.0f;   // seconds of the clip
  uint32_t frame = 0;  // the clip's frame nearest to it
  std::vector<Sampling::JointPose> sourceLocal;
  std::vector<Sampling::JointPose> compiledLocal;
  std::vector<std::array<float, 3>> sourcePosition;
  std::vector<std::array<float, 3>> compiledPosition;
};
using SampleObserver = std::function<void(const ComparedSample&)>;

// Measures the clip against the source. Raises when the clip cannot belong
// to the source (another duration, keys for a joint or user channel the
// source does not animate) and when it fits the source as another kind of
// clip far better than as the kind asked for. `observer`, when given, sees
// every compared time, in the order measured (the grid in ascending time,
// then the searches around the worst).
Accuracy measureAccuracy(const CheckInputs& inputs, uint64_t fileBytes, const SampleObserver& observer = {});

// Rotation angle in degrees between two quaternions (q and -q are one
// rotation), in double precision.
double rotationAngleDegrees(const Sampling::Float4& a, const Sampling::Float4& b);

// Joint indices, largest object-space error first.
std::vector<size_t> jointsWorstFirst(const Accuracy& accuracy);

// "absolute", "additive" or "self-additive".
const char* clipKindName(ClipKind kind);

}  // namespace Zent::Check
