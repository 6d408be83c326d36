#pragma once
// Held keys: where a followed curve keeps its value up to a jump (a glTF STEP
// sampler), the key before the jump carries KEY_FLAG_HOLD, so that the
// compiled clip holds the value instead of blending towards the next key.
#include <vector>

#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/scene/document.h"

namespace Zent::Extract {

// True when every curve of the object keeps its value from time a up to (not
// including) time b; an object without curves is constant. Only curves
// followed between their keys can hold (see Scene::Curve).
bool holdsBetween(const Scene::AnimatedObject* object, float a, float b);

// Sets KEY_FLAG_HOLD on key i of the joint's lists (sampled at `times`, one
// key per time) where the list's value holds from times[i] to times[i + 1]
// and then changes. Needs the node's curves, so it runs before they are
// released. Only nodes made of translation, quaternion rotation and scale
// (glTF nodes) have held keys.
void markHeldKeys(const Scene::Node& node, const std::vector<float>& times, Tools::JointAnimation& track);

// The same for a user channel driven by one animated value.
void markHeldKeys(const Scene::AnimatedObject& source, const std::vector<float>& times,
                  std::vector<Tools::AnimationKey>& keys);

}  // namespace Zent::Extract
