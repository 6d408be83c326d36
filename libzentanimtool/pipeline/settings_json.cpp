/*
 * Builds an ordered JSON object from compile settings, with enums turned into fixed names and
 * unset options written as null so their keys stay present. Skeleton mode ends with its own few
 * keys, while the animation modes go on to compression, optimizer and error budget.
 */
#include "libzentanimtool/pipeline/settings_json.h"

#include <charconv>
#include <cstdlib>

namespace Zent::Pipeline {
namespace {

// A float setting as the decimal number it was written as (the shortest one
// that reads back as the same float), not as its binary value widened.
nlohmann::ordered_json floatJson(float value) {
  // Example: 0.1f prints as "0.1" and reads back as the double 0.1, where a plain widening would
  // give 0.10000000149011612.
  char text[32];
  // to_chars writes no terminator, and strtod needs one; the shortest form of a float is far below
  // 32 characters, so there is room for it.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  *written.ptr = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::Skeleton:
      return "skeleton";
    case Mode::Animation:
      return "animation";
    case Mode::Additive:
      return "additive";
    case Mode::SelfAdditive:
      return "self_additive";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new enumerator is left out.
  return "?";
}

const char* platformName(Platform platform) {
  switch (platform) {
    case Platform::Pc:
      return "pc";
    case Platform::Bex:
      return "bex";
    case Platform::Kyte:
      return "kyte";
    case Platform::Vemba:
      return "vemba";
  }
  return "?";
}

const char* compressionName(Compression compression) {
  switch (compression) {
    case Compression::Default:
      return "default";
    case Compression::Bitpacked:
      return "bitpacked";
    case Compression::Raw:
      return "raw";
  }
  return "?";
}

nlohmann::ordered_json settingsJson(const CompileSettings& settings, Mode mode, const std::string& animation,
                                    const std::string& baseAnimation) {
  // An ordered object keeps keys in insertion order, so moving an assignment below changes the
  // text of the output.
  nlohmann::ordered_json json;
  json["mode"] = modeName(mode);
  json["platform"] = platformName(settings.platform);
  json["locomotion_joint"] = settings.locomotionJoint;
  json["exclude"] = settings.excludedJoints;
  json["animation"] = animation.empty() ? settings.animation : animation;
  if (mode == Mode::Skeleton) {
    json["base_pose_time"] = floatJson(settings.basePoseTime);
    json["joint_names"] = settings.jointNames;
    json["user_channels"] = settings.userChannelFile;
    return json;
  }
  // Self-additive mode gets no base_animation key, as its base is the animation itself.
  if (mode == Mode::Additive) json["base_animation"] = baseAnimation.empty() ? settings.animation : baseAnimation;
  json["compression"] = compressionName(settings.compression);
  // Null means no tolerance was given, which differs from a tolerance of 0.
  json["tolerance"] = settings.tolerance ? floatJson(*settings.tolerance) : nlohmann::ordered_json();
  json["optimizer_tolerance"] = floatJson(settings.optimizerTolerance);
  json["optimize"] = settings.optimize;
  // Only BEX bounds the evaluation buffer.
  json["buffer_size"] = settings.platform == Platform::Bex ? nlohmann::ordered_json(settings.bufferSize.value_or(8192))
                                                           : nlohmann::ordered_json();
  json["stats"] = settings.stats;
  if (settings.errorBudget) {
    const ErrorBudget& budget = *settings.errorBudget;
    nlohmann::ordered_json joints = nlohmann::ordered_json::array();
    for (const JointErrorLimit& limit : budget.jointErrors)
      joints.push_back({{"joint", limit.joint}, {"max_error", limit.maxError}});
    json["error_budget"] = {
        {"max_error", budget.maxError},
        {"shell", budget.shell},
        {"user_channel_error",
         budget.userChannelError ? nlohmann::ordered_json(*budget.userChannelError) : nlohmann::ordered_json()},
        {"joint_errors", std::move(joints)}};
  } else {
    json["error_budget"] = nullptr;
  }
  return json;
}

}  // namespace Zent::Pipeline
