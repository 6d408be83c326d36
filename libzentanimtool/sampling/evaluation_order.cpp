// The order in which model-space transforms are built: every joint after its
// parent, level by level (the roots, then their children, ...), so that the
// joints that follow each other in the order seldom wait for each other.
#include <algorithm>

#include "zentanim/sampler.h"

namespace Zent::Sampling {

void computeEvaluationOrder(Skeleton& skeleton) {
  std::vector<int32_t>& parents = skeleton.parents;
  const size_t count = parents.size();
  std::vector<uint8_t> state(count, 0);  // 0 pending, 1 on the chain being walked, 2 placed
  std::vector<uint32_t>& order = skeleton.evaluationOrder;
  order.clear();
  order.reserve(count);
  std::vector<uint32_t> chain;
  for (size_t start = 0; start < count; ++start) {
    chain.clear();
    size_t joint = start;
    // Walk up to a placed joint or a root, then place the chain from the top
    // down. Meeting the chain itself again is a parent cycle: its topmost
    // joint becomes a root.
    while (state[joint] == 0) {
      state[joint] = 1;
      chain.push_back(static_cast<uint32_t>(joint));
      const int32_t parent = parents[joint];
      if (parent < 0 || static_cast<size_t>(parent) >= count) {
        parents[joint] = -1;
        break;
      }
      joint = static_cast<size_t>(parent);
      if (state[joint] == 1) parents[chain.back()] = -1;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      state[*it] = 2;
      order.push_back(*it);
    }
  }
  // Depths along that order (parents first), then the joints by depth, in
  // index order within a level.
  std::vector<uint32_t> depth(count, 0);
  uint32_t deepest = 0;
  for (uint32_t joint : order) {
    const int32_t parent = parents[joint];
    depth[joint] = parent < 0 ? 0 : depth[static_cast<size_t>(parent)] + 1;
    deepest = std::max(deepest, depth[joint]);
  }
  std::vector<uint32_t> start(size_t{deepest} + 2, 0);
  for (size_t joint = 0; joint < count; ++joint) ++start[depth[joint] + 1];
  for (size_t level = 1; level < start.size(); ++level) start[level] += start[level - 1];
  for (size_t joint = 0; joint < count; ++joint) order[start[depth[joint]]++] = static_cast<uint32_t>(joint);
}

}  // namespace Zent::Sampling
