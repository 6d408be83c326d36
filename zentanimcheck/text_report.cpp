#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "zentanimcheck/report.h"

namespace Zent::Check {
namespace {

void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
  // Measured first, so that no text (long names) is ever cut.
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data() + start, static_cast<size_t>(length) + 1, format, args);
    text.resize(start + static_cast<size_t>(length));
  }
  va_end(args);
}

}  // namespace

std::string textReport(const Accuracy& accuracy, const ReportContext& context) {
  std::string text;
  append(text, "Accuracy of %s against %s", context.animationPath.c_str(), context.sourcePath.c_str());
  if (!context.basePath.empty()) append(text, " (additive on %s)", context.basePath.c_str());
  text += "\n";
  append(text, "  %u joints, %u user channels, %u frames; shell distance %g\n", accuracy.joints,
         accuracy.userChannels, accuracy.frames, accuracy.shell);
  const double ratio =
      accuracy.fileBytes > 0 ? static_cast<double>(accuracy.rawBytes) / static_cast<double>(accuracy.fileBytes) : 0.0;
  append(text, "  file %llu bytes, raw %llu bytes, ratio %.2f:1\n",
         static_cast<unsigned long long>(accuracy.fileBytes), static_cast<unsigned long long>(accuracy.rawBytes),
         ratio);
  if (!accuracy.jointErrors.empty()) {
    const JointAccuracy& worst = accuracy.jointErrors[accuracy.worstJoint];
    append(text, "  worst joint %s at frame %u (%.4f s): object-space error %.6g\n", worst.name.c_str(),
           worst.object.frame, static_cast<double>(worst.object.time), worst.object.max);
  }
  append(text, "  largest errors: rotation %.6g deg, translation %.6g, scale %.6g\n",
         accuracy.maxRotationDegrees.max, accuracy.maxTranslation.max, accuracy.maxScale.max);
  if (accuracy.jointErrors.empty()) return text;

  size_t nameWidth = 5;
  for (const JointAccuracy& joint : accuracy.jointErrors) nameWidth = std::max(nameWidth, joint.name.size());
  for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
    nameWidth = std::max(nameWidth, channel.name.size());
  const int width = static_cast<int>(nameWidth);
  text += "\n";
  append(text, "%-*s  %12s %6s  %12s %6s  %12s %6s  %12s %6s\n", width, "joint", "object", "frame", "rotation deg",
         "frame", "translation", "frame", "scale", "frame");
  for (size_t j : jointsWorstFirst(accuracy)) {
    const JointAccuracy& joint = accuracy.jointErrors[j];
    append(text, "%-*s  %12.6f %6u  %12.6f %6u  %12.6f %6u  %12.6f %6u\n", width, joint.name.c_str(),
           joint.object.max, joint.object.frame, joint.rotationDegrees.max, joint.rotationDegrees.frame,
           joint.translation.max, joint.translation.frame, joint.scale.max, joint.scale.frame);
  }
  if (!accuracy.userChannelErrors.empty()) {
    text += "\n";
    append(text, "%-*s  %12s %6s\n", width, "user channel", "max", "frame");
    for (const UserChannelAccuracy& channel : accuracy.userChannelErrors)
      append(text, "%-*s  %12.6f %6u\n", width, channel.name.c_str(), channel.value.max, channel.value.frame);
  }
  return text;
}

}  // namespace Zent::Check
