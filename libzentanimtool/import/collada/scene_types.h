#pragma once
// The scene model's types as the COLLADA readers name them.
#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/scene/document_content.h"

namespace Zent::Collada {

using Scene::AnimatedObject;
using Scene::Controller;
using Scene::Curve;
using Scene::DocumentContent;
using Scene::Geometry;
using Scene::Interpolation;
using Scene::KeyInterpolations;
using Scene::KeyTimes;
using Scene::Matrix4;
using Scene::MorphTarget;
using Scene::Node;
using Scene::Transform;
using Scene::TransformType;

}  // namespace Zent::Collada
