/*
 * Builds the accuracy report as JSON text by appending to one string, from the settings and
 * verdict at the top down to one line for each joint and user channel. The helpers each return one
 * complete JSON value, while key names, commas and line breaks sit in the literals of jsonReport.
 * A field added there must therefore bring its own separator.
 */
#include <cmath>
#include <cstdio>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/check/report.h"

namespace Zent::Check {
namespace {

// Returns the text with its surrounding quotes. Bytes from 0x80 up pass through unchanged, so
// UTF-8 stays as it is. The loop reads unsigned char because a signed one would be negative for
// those bytes and fall under the test for control characters.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// JSON has no infinity: a non-finite error is written as null.
std::string number(double value) {
  // NaN is caught here as well as both infinities.
  if (!std::isfinite(value)) return "null";
  std::string text;
  // Nine significant digits bring any float back exactly; a double is rounded, so 1/3 is written
  // as 0.333333333.
  Tools::appendFormat(text, "%.9g", value);
  return text;
}

// Counts stay out of number(), whose nine digits would turn 12345678901 into 1.23456789e+10.
std::string integer(uint64_t value) { return std::to_string(value); }

std::string errorAt(const ErrorAt& at) {
  return "{\"max\": " + number(at.max) + ", \"frame\": " + integer(at.frame) +
         ", \"time\": " + number(static_cast<double>(at.time)) + "}";
}

}  // namespace

// The worst joint and worst user channel are used as indices without a range check, so each must
// be valid whenever its list is not empty.
std::string jsonReport(const Accuracy& accuracy, const ReportContext& context) {
  std::string json = "{\n";
  json += "  \"schema\": 1,\n";
  json += "  \"animation\": " + quoted(context.animationPath) + ",\n";
  json += "  \"source\": " + quoted(context.sourcePath) + ",\n";
  json += "  \"base\": " + (context.basePath.empty() ? std::string("null") : quoted(context.basePath)) + ",\n";
  json += "  \"kind\": " + quoted(clipKindName(accuracy.kind)) + ",\n";
  json += "  \"unit\": {\"name\": " + quoted(accuracy.unitName) + ", \"meters\": " + number(accuracy.unitMeters) + "},\n";
  json += "  \"shell\": " + number(accuracy.shell) + ",\n";
  // A limit that was not given is written as null, which keeps it apart from a limit of zero.
  json += "  \"max_error\": " + (context.maxError ? number(*context.maxError) : std::string("null")) + ",\n";
  json += "  \"max_user_error\": " + (context.maxUserError ? number(*context.maxUserError) : std::string("null")) + ",\n";
  // The verdict needs both limits to hold; one failing is enough for false.
  const bool passed = withinObjectLimit(accuracy, context) && withinUserLimit(accuracy, context);
  json += std::string("  \"passed\": ") + (passed ? "true" : "false") + ",\n";
  // Raw size over file size: 12000 raw bytes in a file of 3000 give 4. An empty file gives 0
  // instead of a division by zero.
  const double ratio =
      accuracy.fileBytes > 0 ? static_cast<double>(accuracy.rawBytes) / static_cast<double>(accuracy.fileBytes) : 0.0;
  // The clip object opened here is filled by several statements and closed only after the worst
  // user channel.
  json += "  \"clip\": {\"frames\": " + integer(accuracy.frames) + ", \"joints\": " + integer(accuracy.joints) +
          ", \"user_channels\": " + integer(accuracy.userChannels) + ", \"file_bytes\": " +
          integer(accuracy.fileBytes) + ", \"raw_bytes\": " + integer(accuracy.rawBytes) +
          ", \"ratio\": " + number(ratio) + ",\n";
  json += "           \"sample_period\": " + number(static_cast<double>(accuracy.samplePeriod)) +
          ", \"measured_times\": " + integer(accuracy.sampleTimes.size()) +
          ", \"source_key_times\": " + integer(accuracy.sourceKeyTimes) +
          ", \"times_per_frame\": " + integer(accuracy.subSteps) + ",\n";
  json += "           \"max_object_error\": " + number(accuracy.maxObject.max) +
          ", \"max_rotation_deg\": " + number(accuracy.maxRotationDegrees.max) +
          ", \"max_translation\": " + number(accuracy.maxTranslation.max) +
          ", \"max_scale\": " + number(accuracy.maxScale.max) + ",\n";
  json += "           \"max_object_error_at_keys\": " + errorAt(accuracy.maxObjectAtKeys) +
          ", \"max_object_error_between_keys\": " + errorAt(accuracy.maxObjectBetweenKeys) + ",\n";
  // The index is read only when there are joints; with none, the name stays empty and null is
  // written below.
  const std::string worstName =
      accuracy.jointErrors.empty() ? std::string() : accuracy.jointErrors[accuracy.worstJoint].name;
  json += "           \"worst_joint\": " + (accuracy.jointErrors.empty() ? std::string("null") : quoted(worstName)) +
          ", \"worst_frame\": " + integer(accuracy.maxObject.frame) +
          ", \"worst_time\": " + number(static_cast<double>(accuracy.maxObject.time)) + ",\n";
  // Guards the channel index in the same way: a clip without user channels has no worst one to
  // look up.
  const bool channels = !accuracy.userChannelErrors.empty();
  json += "           \"max_user_channel_error\": " + number(accuracy.maxUser.max) + ", \"worst_user_channel\": " +
          (channels ? quoted(accuracy.userChannelErrors[accuracy.worstUserChannel].name) : std::string("null")) +
          "},\n";
  json += "  \"joints\": [";
  // Each entry writes the separator before itself, so no comma follows the last one, which JSON
  // would reject.
  bool first = true;
  // The index is written with each joint because the order of this list does not tell its place in
  // the skeleton.
  for (size_t j : jointsWorstFirst(accuracy)) {
    const JointAccuracy& joint = accuracy.jointErrors[j];
    json += first ? "\n" : ",\n";
    first = false;
    json += "    {\"name\": " + quoted(joint.name) + ", \"index\": " + integer(j) +
            ", \"rotation_deg\": " + errorAt(joint.rotationDegrees) + ", \"translation\": " +
            errorAt(joint.translation) + ", \"scale\": " + errorAt(joint.scale) +
            ", \"object\": " + errorAt(joint.object) + "}";
  }
  // If first is still true nothing was written, and the bracket closes on the same line as an
  // empty list.
  json += first ? "],\n" : "\n  ],\n";
  json += "  \"user_channels\": [";
  first = true;
  // Channels keep their stored order, unlike the joints.
  for (const UserChannelAccuracy& channel : accuracy.userChannelErrors) {
    json += first ? "\n" : ",\n";
    first = false;
    json += "    {\"name\": " + quoted(channel.name) + ", \"max\": " + number(channel.value.max) +
            ", \"frame\": " + integer(channel.value.frame) +
            ", \"time\": " + number(static_cast<double>(channel.value.time)) + "}";
  }
  json += first ? "]\n" : "\n  ]\n";
  json += "}\n";
  return json;
}

}  // namespace Zent::Check
