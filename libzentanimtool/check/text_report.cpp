#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libzentanimtool/check/report.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Check {
namespace {

// "frame 12" on a frame, "frame 12.25" between frames.
std::string framePosition(const Accuracy& accuracy, float time) {
  if (!(accuracy.samplePeriod > 0.0f)) return "frame 0";
  const double position = static_cast<double>(time) / accuracy.samplePeriod;
  char text[48];
  if (std::fabs(position - std::round(position)) < 1e-3)
    std::snprintf(text, sizeof text, "frame %.0f", std::round(position));
  else
    std::snprintf(text, sizeof text, "frame %.2f", position);
  return text;
}

std::string at(const Accuracy& accuracy, const ErrorAt& error) {
  char text[64];
  std::snprintf(text, sizeof text, " (%.4f s)", static_cast<double>(error.time));
  return framePosition(accuracy, error.time) + text;
}

}  // namespace

bool withinObjectLimit(const Accuracy& accuracy, const ReportContext& context) {
  return !context.maxError || accuracy.maxObject.max <= *context.maxError;
}

bool withinUserLimit(const Accuracy& accuracy, const ReportContext& context) {
  return !context.maxUserError || accuracy.maxUser.max <= *context.maxUserError;
}

std::string unitText(const Accuracy& accuracy) {
  char text[96];
  if (accuracy.unitName.empty())
    std::snprintf(text, sizeof text, "units of %g m", accuracy.unitMeters);
  else if (accuracy.unitMeters == 1.0 && accuracy.unitName == "meter")
    return "meter";
  else
    std::snprintf(text, sizeof text, "%s (%g m)", accuracy.unitName.c_str(), accuracy.unitMeters);
  return text;
}

std::string textReport(const Accuracy& accuracy, const ReportContext& context) {
  std::string text;
  Tools::appendFormat(text, "Accuracy of %s against %s", context.animationPath.c_str(), context.sourcePath.c_str());
  if (accuracy.kind == ClipKind::Additive) Tools::appendFormat(text, " (additive on %s)", context.basePath.c_str());
  if (accuracy.kind == ClipKind::SelfAdditive) text += " (self-additive on its first frame)";
  text += "\n";
  const double fps = accuracy.samplePeriod > 0.0f ? 1.0 / accuracy.samplePeriod : 0.0;
  const double duration = accuracy.frames > 0 ? static_cast<double>(accuracy.frames - 1) * accuracy.samplePeriod : 0.0;
  Tools::appendFormat(text, "  %s clip: %u joints, %u user channels, %u frames at %.4g fps (%.4g s); unit %s, "
                            "shell distance %g\n",
                      clipKindName(accuracy.kind), accuracy.joints, accuracy.userChannels, accuracy.frames, fps,
                      duration, unitText(accuracy).c_str(), accuracy.shell);
  Tools::appendFormat(text, "  measured at %zu times: the source's %u key times and %u per frame, and more around the worst\n",
                      accuracy.sampleTimes.size(), accuracy.sourceKeyTimes, accuracy.subSteps);
  const double ratio =
      accuracy.fileBytes > 0 ? static_cast<double>(accuracy.rawBytes) / static_cast<double>(accuracy.fileBytes) : 0.0;
  Tools::appendFormat(text, "  file %llu bytes, raw %llu bytes, ratio %.2f:1\n",
                      static_cast<unsigned long long>(accuracy.fileBytes),
                      static_cast<unsigned long long>(accuracy.rawBytes), ratio);
  if (!accuracy.jointErrors.empty()) {
    const JointAccuracy& worst = accuracy.jointErrors[accuracy.worstJoint];
    Tools::appendFormat(text, "  worst joint %s at %s: object-space error %.6g\n", worst.name.c_str(),
                        at(accuracy, worst.object).c_str(), worst.object.max);
    Tools::appendFormat(text, "  object-space error at the source's keys %.6g, between them %.6g\n",
                        accuracy.maxObjectAtKeys.max, accuracy.maxObjectBetweenKeys.max);
  }
  Tools::appendFormat(text, "  largest errors: rotation %.6g deg, translation %.6g, scale %.6g", accuracy.maxRotationDegrees.max,
                      accuracy.maxTranslation.max, accuracy.maxScale.max);
  if (!accuracy.userChannelErrors.empty()) Tools::appendFormat(text, ", user channel %.6g", accuracy.maxUser.max);
  text += "\n";

  size_t nameWidth = 12;
  for (const JointAccuracy& joint : accuracy.jointErrors) nameWidth = std::max(nameWidth, joint.name.size());
  for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
    nameWidth = std::max(nameWidth, channel.name.size());
  const int width = static_cast<int>(nameWidth);
  if (!accuracy.jointErrors.empty()) {
    text += "\n";
    Tools::appendFormat(text, "%-*s  %12s %6s  %12s %6s  %12s %6s  %12s %6s\n", width, "joint", "object", "frame",
                        "rotation deg", "frame", "translation", "frame", "scale", "frame");
    for (size_t j : jointsWorstFirst(accuracy)) {
      const JointAccuracy& joint = accuracy.jointErrors[j];
      Tools::appendFormat(text, "%-*s  %12.6f %6u  %12.6f %6u  %12.6f %6u  %12.6f %6u\n", width, joint.name.c_str(),
                          joint.object.max, joint.object.frame, joint.rotationDegrees.max, joint.rotationDegrees.frame,
                          joint.translation.max, joint.translation.frame, joint.scale.max, joint.scale.frame);
    }
  }
  if (!accuracy.userChannelErrors.empty()) {
    text += "\n";
    Tools::appendFormat(text, "%-*s  %12s %6s\n", width, "user channel", "max", "frame");
    for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
      Tools::appendFormat(text, "%-*s  %12.6f %6u\n", width, channel.name.c_str(), channel.value.max,
                          channel.value.frame);
  }
  return text;
}

}  // namespace Zent::Check
