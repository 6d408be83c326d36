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
  bool plainNode = false;  // not a joint: a node between joints
  bool animated = false;   // in the default animation
};

// One clip: a named animation of the document, or what a compile without a
// choice takes.
struct AnimationSummary {
  size_t index = 0;
  std::string name;        // empty when the document names none
  bool isDefault = false;  // the clip a compile takes without a choice
  double startTime = 0.0;  // first key time in the document, seconds
  double duration = 0.0;   // last key time minus the first
  size_t keyTimes = 0;     // distinct key times of the joints and morph weights
  size_t curves = 0;
  std::optional<double> frameRate;  // 1 / the sample period a compile uses
  std::optional<uint32_t> frames;   // frames of a compiled clip
  size_t animatedJoints = 0;
  size_t animatedUserChannels = 0;
  std::string problem;  // why it cannot be read or has no frames; empty when it can
};

struct UserChannelSummary {
  std::string name;       // as a -userchannels line takes it: <controller>.<target>
  bool animated = false;  // in the default animation
};

struct DocumentSummary {
  std::string path;
  std::string format;
  std::string exporter;
  std::string unitName;
  double unitMeters = 1.0;
  std::vector<JointSummary> joints;
  // The clips a compile may choose (glTF animations, COLLADA
  // <animation_clip>s), each read on its own.
  std::vector<AnimationSummary> animations;
  // What a compile without a choice takes: one of them (marked isDefault,
  // and then this is empty), several compiled together (their indices here),
  // or, with none of them in particular, every channel of the document.
  std::vector<size_t> defaultAnimations;
  std::optional<AnimationSummary> defaultClip;  // when it is not one of `animations`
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
