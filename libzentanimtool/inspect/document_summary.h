#pragma once
// What a scene document holds, for a person deciding how to compile it: the
// joint hierarchy the compiler would take, every animation with its length,
// keys and frame rate, the morph targets that can become user channels, the
// tool that wrote it, and the warnings its reading gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zent::Inspect {

struct JointSummary {
  std::string name;
  std::optional<size_t> parent;  // index in the list; none for a root
  size_t depth = 0;
  bool plainNode = false;        // not a joint: a node between joints
  bool animated = false;         // in the default animation
};

struct AnimationSummary {
  size_t index = 0;
  std::string name;              // empty when the document names none
  bool isDefault = false;        // the one a compile takes without a choice
  double startTime = 0.0;        // first key time in the document, seconds
  double duration = 0.0;         // last key time minus the first
  size_t keyTimes = 0;           // distinct key times of the joints and morph weights
  size_t curves = 0;
  std::optional<double> frameRate;  // 1 / the sample period a compile uses
  std::optional<uint32_t> frames;   // frames of a compiled clip
  size_t animatedJoints = 0;
  size_t animatedUserChannels = 0;
  size_t channels = 0;           // glTF: the animation's channels (0 for COLLADA)
  size_t channelsRead = 0;       // of them, those the compiler reads
  std::string problem;           // why it cannot be read or has no frames; empty when it can
};

struct UserChannelSummary {
  std::string name;        // as a -userchannels line takes it: <controller>.<target>
  bool animated = false;   // in the default animation
};

struct DocumentSummary {
  std::string path;
  std::string format;
  std::string exporter;
  std::string unitName;
  double unitMeters = 1.0;
  std::vector<JointSummary> joints;
  std::vector<AnimationSummary> animations;
  std::vector<UserChannelSummary> userChannels;
  std::vector<std::string> extensionsUsed;
  std::vector<std::string> externalFiles;
  std::vector<std::string> warnings;  // one line each, in the order given, each once
};

// Reads the document at `path` (once per animation). Throws
// std::runtime_error with the reader's "<path>: <where>: <what>" when the
// document cannot be loaded at all.
DocumentSummary describeDocument(const std::string& path);

// The summary as text for a terminal, and as one JSON document (schema in
// the README).
std::string summaryText(const DocumentSummary& summary);
std::string summaryJson(const DocumentSummary& summary);

}  // namespace Zent::Inspect
