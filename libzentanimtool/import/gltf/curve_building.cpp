// A CUBICSPLINE segment from key k to key k+1 (duration d) is the cubic
// Hermite curve with tangents d * out(k) and d * in(k+1). The document model's
// HERMITE curves take tangent vectors (time, value) per unit of the segment
// parameter; with a time part of d for both ends the time runs linearly
// through the segment, so the parameter is (t - t_k) / d as glTF defines it.
#include "libzentanimtool/import/gltf/curve_building.h"

namespace Zent::Gltf {

std::unique_ptr<Scene::Curve> makeCurve(const Scene::KeyTimes& times, std::vector<float> values, SamplerKind kind,
                                          const std::vector<float>& inTangents, const std::vector<float>& outTangents) {
  auto curve = std::make_unique<Scene::Curve>();
  curve->times = times;
  curve->values = std::move(values);
  Scene::Interpolation interpolation = kind == SamplerKind::Step     ? Scene::Interpolation::Step
                                         : kind == SamplerKind::Linear ? Scene::Interpolation::Linear
                                                                       : Scene::Interpolation::Hermite;
  curve->interpolations = Scene::KeyInterpolations(times.size(), interpolation);
  // A glTF clip plays as its samplers define it between keys too.
  curve->followedBetweenKeys = true;
  if (kind == SamplerKind::CubicSpline) {
    size_t n = times.size();
    curve->inTangents.assign(n, {0.0f, 0.0f});
    curve->outTangents.assign(n, {0.0f, 0.0f});
    for (size_t k = 0; k + 1 < n; ++k) {
      float duration = times[k + 1] - times[k];
      curve->outTangents[k] = {duration, duration * outTangents[k]};
      curve->inTangents[k + 1] = {duration, duration * inTangents[k + 1]};
    }
  }
  return curve;
}

}  // namespace Zent::Gltf
