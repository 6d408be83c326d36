// The summary as one JSON document.
#include <nlohmann/json.hpp>

#include "libzentanimtool/inspect/document_summary.h"

namespace Zent::Inspect {
namespace {

// An empty string becomes null, so that a reader of the JSON can tell "no name" or "no problem"
// from a text.
nlohmann::json nameOrNull(const std::string& name) { return name.empty() ? nlohmann::json() : nlohmann::json(name); }

// Keeps a missing value apart from zero: a joint whose parent is the first one gets 0, a root gets
// null.
template <class T>
nlohmann::json valueOrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

// ordered_json writes the keys in the order given here, where plain json would sort them.
nlohmann::ordered_json animationJson(const AnimationSummary& animation) {
  return {{"index", animation.index},
          {"name", nameOrNull(animation.name)},
          {"default", animation.isDefault},
          {"start", animation.startTime},
          {"duration", animation.duration},
          {"key_times", animation.keyTimes},
          {"curves", animation.curves},
          {"frame_rate", valueOrNull(animation.frameRate)},
          {"frames", valueOrNull(animation.frames)},
          {"animated_joints", animation.animatedJoints},
          {"animated_user_channels", animation.animatedUserChannels},
          {"problem", nameOrNull(animation.problem)}};
}

}  // namespace

std::string summaryJson(const DocumentSummary& summary) {
  nlohmann::ordered_json json;
  json["schema"] = 1;
  json["file"] = summary.path;
  json["format"] = summary.format;
  json["exporter"] = nameOrNull(summary.exporter);
  json["unit"] = {{"name", summary.unitName}, {"meters", summary.unitMeters}};
  json["extensions_used"] = summary.extensionsUsed;
  json["external_files"] = summary.externalFiles;
  // Set as an array first, so that a document without joints gives [] and not null; the animation
  // and user channel lists do the same.
  json["joints"] = nlohmann::ordered_json::array();
  for (size_t j = 0; j < summary.joints.size(); ++j) {
    const JointSummary& joint = summary.joints[j];
    json["joints"].push_back({{"index", j},
                              {"name", joint.name},
                              {"parent", valueOrNull(joint.parent)},
                              {"plain_node", joint.plainNode},
                              {"animated", joint.animated}});
  }
  json["animations"] = nlohmann::ordered_json::array();
  for (const AnimationSummary& animation : summary.animations) json["animations"].push_back(animationJson(animation));
  if (summary.defaultClip) {
    // The three erased keys describe an entry of the animations list, which this clip is not; the
    // indices it is made of are written instead. Clips 0 and 1 together give [0, 1], and no
    // indices give [].
    nlohmann::ordered_json clip = animationJson(*summary.defaultClip);
    clip.erase("index");
    clip.erase("name");
    clip.erase("default");
    clip["animations"] = summary.defaultAnimations;
    json["default_clip"] = std::move(clip);
  } else {
    json["default_clip"] = nullptr;
  }
  json["user_channels"] = nlohmann::ordered_json::array();
  for (const UserChannelSummary& channel : summary.userChannels)
    json["user_channels"].push_back({{"name", channel.name}, {"animated", channel.animated}});
  json["warnings"] = summary.warnings;
  // Names and messages may hold bytes that are not valid UTF-8: replace writes U+FFFD for them,
  // where the default handler would throw. The false leaves other non-ASCII text unescaped.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace Zent::Inspect
