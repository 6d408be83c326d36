#pragma once
// How much of a document's animation a reader turns into curves: all of it,
// for a clip that is sampled, or for a skeleton only what its base pose
// needs, the value at one time. The document is read and checked whole either
// way, so that it is refused or accepted alike.
#include <optional>

namespace Zent::Import {

struct AnimationScope {
  // Seconds: the only time the curves are evaluated at; none for all times.
  std::optional<float> onlyAt;
};

}  // namespace Zent::Import
