#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/check/report.h"

namespace Zent::Check {

std::string textReport(const Accuracy& accuracy, const ReportContext& context) {
  std::string text;
  Tools::appendFormat(text, "Accuracy of %s against %s", context.animationPath.c_str(), context.sourcePath.c_str());
  if (!context.basePath.empty()) Tools::appendFormat(text, " (additive on %s)", context.basePath.c_str());
  text += "\n";
  Tools::appendFormat(text, "  %u joints, %u user channels, %u frames; shell distance %g\n", accuracy.joints,
         accuracy.userChannels, accuracy.frames, accuracy.shell);
  const double ratio =
      accuracy.fileBytes > 0 ? static_cast<double>(accuracy.rawBytes) / static_cast<double>(accuracy.fileBytes) : 0.0;
  Tools::appendFormat(text, "  file %llu bytes, raw %llu bytes, ratio %.2f:1\n",
         static_cast<unsigned long long>(accuracy.fileBytes), static_cast<unsigned long long>(accuracy.rawBytes),
         ratio);
  if (!accuracy.jointErrors.empty()) {
    const JointAccuracy& worst = accuracy.jointErrors[accuracy.worstJoint];
    Tools::appendFormat(text, "  worst joint %s at frame %u (%.4f s): object-space error %.6g\n", worst.name.c_str(),
           worst.object.frame, static_cast<double>(worst.object.time), worst.object.max);
  }
  Tools::appendFormat(text, "  largest errors: rotation %.6g deg, translation %.6g, scale %.6g\n",
         accuracy.maxRotationDegrees.max, accuracy.maxTranslation.max, accuracy.maxScale.max);
  if (accuracy.jointErrors.empty()) return text;

  size_t nameWidth = 5;
  for (const JointAccuracy& joint : accuracy.jointErrors) nameWidth = std::max(nameWidth, joint.name.size());
  for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
    nameWidth = std::max(nameWidth, channel.name.size());
  const int width = static_cast<int>(nameWidth);
  text += "\n";
  Tools::appendFormat(text, "%-*s  %12s %6s  %12s %6s  %12s %6s  %12s %6s\n", width, "joint", "object", "frame", "rotation deg",
         "frame", "translation", "frame", "scale", "frame");
  for (size_t j : jointsWorstFirst(accuracy)) {
    const JointAccuracy& joint = accuracy.jointErrors[j];
    Tools::appendFormat(text, "%-*s  %12.6f %6u  %12.6f %6u  %12.6f %6u  %12.6f %6u\n", width, joint.name.c_str(),
           joint.object.max, joint.object.frame, joint.rotationDegrees.max, joint.rotationDegrees.frame,
           joint.translation.max, joint.translation.frame, joint.scale.max, joint.scale.frame);
  }
  if (!accuracy.userChannelErrors.empty()) {
    text += "\n";
    Tools::appendFormat(text, "%-*s  %12s %6s\n", width, "user channel", "max", "frame");
    for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
      Tools::appendFormat(text, "%-*s  %12.6f %6u\n", width, channel.name.c_str(), channel.value.max, channel.value.frame);
  }
  return text;
}

}  // namespace Zent::Check
