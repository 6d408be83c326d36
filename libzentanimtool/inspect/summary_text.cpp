// The summary for a terminal.
#include <cstdio>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/inspect/document_summary.h"

namespace Zent::Inspect {
namespace {

// The quotes keep a clip that really is named (unnamed) apart from one without a name: the first
// prints as '(unnamed)', the second bare.
std::string quotedOrUnnamed(const std::string& name) { return name.empty() ? "(unnamed)" : "'" + name + "'"; }

// What an animation's frames are, after its heading.
void animationFacts(std::string& text, const AnimationSummary& animation) {
  // Without key times no duration or start time is printed, and the separators further down depend
  // on the same test.
  if (animation.keyTimes > 0) {
    Tools::appendFormat(text, " %.6g s from %.6g s, %zu key times", animation.duration, animation.startTime,
                        animation.keyTimes);
  }
  // Both values must be set; when either is missing the whole phrase is dropped. Its leading comma
  // continues the key time phrase.
  if (animation.frameRate && animation.frames)
    Tools::appendFormat(text, ", %.6g frames/s, %u frames", *animation.frameRate, *animation.frames);
  if (animation.keyTimes > 0) {
    Tools::appendFormat(text, "; %zu joints and %zu morph weights animated", animation.animatedJoints,
                        animation.animatedUserChannels);
  }
  // After printed facts the problem follows a semicolon; with no key times it follows the
  // heading's colon directly, so a space is enough.
  if (!animation.problem.empty())
    Tools::appendFormat(text, "%s%s", animation.keyTimes > 0 ? "; " : " ", animation.problem.c_str());
  text += "\n";
}

// With default animations 0 and 2 the loop yields "[0], [2]" and the result is "[0], [2]
// together". An empty list stands for the whole document.
std::string defaultClipHeading(const DocumentSummary& summary) {
  const std::vector<size_t>& together = summary.defaultAnimations;
  if (together.empty()) return "every channel of the document";
  std::string heading;
  for (size_t i = 0; i < together.size(); ++i) heading += (i ? ", [" : "[") + std::to_string(together[i]) + "]";
  return heading + " together";
}

}  // namespace

std::string summaryText(const DocumentSummary& summary) {
  std::string text;
  Tools::appendFormat(text, "%s\n", summary.path.c_str());
  Tools::appendFormat(text, "  format:   %s\n", summary.format.c_str());
  Tools::appendFormat(text, "  exporter: %s\n", summary.exporter.empty() ? "(not named)" : summary.exporter.c_str());
  Tools::appendFormat(text, "  unit:     %s (%.6g m)\n", summary.unitName.c_str(), summary.unitMeters);
  if (!summary.extensionsUsed.empty()) {
    text += "  extensions used (none is read):";
    for (const std::string& extension : summary.extensionsUsed) text += " " + extension;
    text += "\n";
  }
  for (const std::string& file : summary.externalFiles) Tools::appendFormat(text, "  reads:    %s\n", file.c_str());

  // Both counts are taken before the list because the heading above it states the animated count
  // and explains the + mark only when a plain node exists.
  size_t plain = 0, animated = 0;
  for (const JointSummary& joint : summary.joints) {
    plain += joint.plainNode ? 1 : 0;
    animated += joint.animated ? 1 : 0;
  }
  Tools::appendFormat(text, "\njoints: %zu (%zu animated by the default animation, marked *", summary.joints.size(),
                      animated);
  // Closes the parenthesis that the heading opened, so one of the two endings must be added.
  text += plain ? "; plain nodes between joints marked +)\n" : ")\n";
  for (size_t j = 0; j < summary.joints.size(); ++j) {
    const JointSummary& joint = summary.joints[j];
    // The index is padded to four columns and both marks hold their place as spaces, so up to
    // index 9999 names shift by depth alone: depth 3 indents six spaces.
    Tools::appendFormat(text, "  %4zu %c%c %s%s\n", j, joint.animated ? '*' : ' ', joint.plainNode ? '+' : ' ',
                        std::string(2 * joint.depth, ' ').c_str(), joint.name.c_str());
  }

  Tools::appendFormat(text, "\nanimations: %zu\n", summary.animations.size());
  for (const AnimationSummary& animation : summary.animations) {
    Tools::appendFormat(text, "  [%zu] %s%s:", animation.index, quotedOrUnnamed(animation.name).c_str(),
                        animation.isDefault ? " (default)" : "");
    animationFacts(text, animation);
  }
  if (summary.defaultClip) {
    Tools::appendFormat(text, "  default, without a choice: %s:", defaultClipHeading(summary).c_str());
    animationFacts(text, *summary.defaultClip);
  }

  Tools::appendFormat(text, "\nuser channels (morph targets, as -userchannels lines): %zu\n",
                      summary.userChannels.size());
  for (const UserChannelSummary& channel : summary.userChannels)
    Tools::appendFormat(text, "  %s%s\n", channel.name.c_str(), channel.animated ? "" : " (not animated)");

  Tools::appendFormat(text, "\nwarnings: %zu\n", summary.warnings.size());
  for (const std::string& warning : summary.warnings) Tools::appendFormat(text, "  %s\n", warning.c_str());
  return text;
}

}  // namespace Zent::Inspect
