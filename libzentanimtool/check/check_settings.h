#pragma once
// The command line of zentanimcheck as one value.
#include <optional>
#include <string>
#include <vector>

namespace Zent::Check {

struct CheckSettings {
  std::string skeletonPath;
  std::string animationPath;
  std::string sourcePath;
  std::string basePath;              // -base: the clip is additive on this document's animation
  std::string sourceAnimation;       // -animation: the source's clip (name or index), as compiled
  std::string baseAnimation;         // -baseanimation: the base's clip
  double shell = 1.0;                // -shell: distance of the three measured points from each joint
  std::string jsonPath;              // -json
  std::string svgPath;               // -svg
  std::string htmlPath;              // -html: the preview page
  std::optional<double> maxError;    // -maxerror: largest object-space error that passes
  // Joints the clip was compiled without (zentanim's --exclude): left out of
  // the source as the compile left them out.
  std::vector<std::string> excludedJoints;
};

// Runs the whole check: prints the text report, writes the requested files
// and returns the exit code (1 when -maxerror is exceeded). Failures raise.
int runCheck(const CheckSettings& settings);

}  // namespace Zent::Check
