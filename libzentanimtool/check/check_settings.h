#pragma once
// The check's settings as one value, and the whole check run on them.
#include <optional>
#include <string>
#include <vector>

namespace Zent::Check {

// What the compiled clip holds: absolute poses (-anim), differences to a
// base document's animation (-additiveanim, checked with -base) or to its
// own first frame (-selfadditiveanim, checked with -selfadditive).
enum class ClipKind { Absolute, Additive, SelfAdditive };

struct CheckSettings {
  std::string skeletonPath;
  std::string animationPath;
  std::string sourcePath;
  std::string basePath;              // -base: the clip is additive on this document's animation
  bool selfAdditive = false;         // -selfadditive: the clip is relative to the source's first frame
  std::string sourceAnimation;       // -animation: the source's clip (name or index), as compiled
  std::string baseAnimation;         // -baseanimation: the base's clip
  double shell = 1.0;                // -shell: distance of the three measured points from each joint
  std::string jsonPath;              // -json
  std::string svgPath;               // -svg
  std::optional<double> svgScale;    // -svgscale: fixed top of the picture's error axis
  std::string htmlPath;              // -html: the preview page
  std::optional<double> maxError;    // -maxerror: largest object-space error that passes
  std::optional<double> maxUserError;  // -maxusererror: largest user-channel error that passes
  // Joints the clip was compiled without (a build's exclusions): left out of
  // the documents, with the joints below them, as the compile left them out.
  std::vector<std::string> excludedJoints;

  ClipKind kind() const {
    if (!basePath.empty()) return ClipKind::Additive;
    return selfAdditive ? ClipKind::SelfAdditive : ClipKind::Absolute;
  }
};

// Runs the whole check: prints the warnings about the documents and the text
// report, writes the requested files and returns EXIT_PASSED or
// EXIT_OVER_LIMIT (check_errors.h). Failures raise.
int runCheck(const CheckSettings& settings);

}  // namespace Zent::Check
