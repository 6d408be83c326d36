#pragma once
// glTF sampler data turned into the curves of the document model. Every curve
// the glTF reader makes is made here.
#include <memory>
#include <vector>

#include "libzentanimtool/scene/document.h"

namespace Zent::Gltf {

enum class SamplerKind { Step, Linear, CubicSpline };

// One component of a sampler: `values` holds one value per key time; for
// CUBICSPLINE `inTangents` and `outTangents` hold the key's tangents (value per
// second), which are scaled by the duration of the segment they shape.
std::unique_ptr<Scene::Curve> makeCurve(const Scene::KeyTimes& times, std::vector<float> values, SamplerKind kind,
                                          const std::vector<float>& inTangents, const std::vector<float>& outTangents);

}  // namespace Zent::Gltf
