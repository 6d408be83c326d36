#include "libzentanimtool/skeleton/base_pose_check.h"

#include <cmath>

#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Tools {
namespace {

bool allFinite(const float (&values)[4]) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

std::string describe(const char* what, const float (&v)[4], const char* fault) {
  std::string text = what;
  text += " (";
  for (int i = 0; i < 4; ++i) appendFormat(text, i == 0 ? "%g" : ", %g", static_cast<double>(v[i]));
  text += ") ";
  text += fault;
  return text;
}

}  // namespace

std::optional<std::string> basePoseFault(const JointTransform& pose) {
  if (!allFinite(pose.translation)) return describe("translation", pose.translation, "is not finite");
  if (!allFinite(pose.scale)) return describe("scale", pose.scale, "is not finite");
  if (!allFinite(pose.rotation)) return describe("rotation", pose.rotation, "is not finite");
  const float* q = pose.rotation;
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(std::fabs(length - 1.0f) <= BASE_ROTATION_LENGTH_TOLERANCE))
    return describe("rotation", pose.rotation, "is not a unit quaternion");
  return std::nullopt;
}

void checkBasePoses(const Skeleton& skeleton, const std::vector<std::string>& names) {
  for (size_t j = 0; j < skeleton.basePose.size(); ++j) {
    const std::optional<std::string> fault = basePoseFault(skeleton.basePose[j]);
    if (!fault) continue;
    if (j < names.size())
      reasonMessage("Joint '%s': base pose %s\n", names[j].c_str(), fault->c_str());
    else
      reasonMessage("Joint '#%zu': base pose %s\n", j, fault->c_str());
    errorMessage("Error: joint %zu has a base pose that cannot be stored\n", j);
    raiseError("skeleton(231)");
  }
}

}  // namespace Zent::Tools
