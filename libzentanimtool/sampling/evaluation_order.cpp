// The order in which model-space transforms are built: every joint after its
// parent.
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
}

}  // namespace Zent::Sampling
