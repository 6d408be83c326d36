#pragma once
// A scene node's local matrix as the skeleton's base pose: translation,
// rotation and scale, with a missing axis built when a scale is zero.
#include "libzentanimtool/core/skeleton.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

Tools::JointTransform decomposeMatrix(const Scene::Matrix4& matrix);

}  // namespace Zent::Extract
