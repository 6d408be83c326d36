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
  double shell = 1.0;                // -shell: distance of the three measured points from each joint
  std::string jsonPath;              // -json
  std::string svgPath;               // -svg
  std::optional<double> maxError;    // -maxerror: largest object-space error that passes
  // How the clip was compiled (zentanim compile's --animation,
  // --base-animation and --exclude), so that it is measured against what it
  // was made from.
  std::string animation;
  std::string baseAnimation;
  std::vector<std::string> excludedJoints;
};

// Runs the whole check: prints the text report, writes the requested files
// and returns the exit code (1 when -maxerror is exceeded). Failures raise.
int runCheck(const CheckSettings& settings);

}  // namespace Zent::Check
