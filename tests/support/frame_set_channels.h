#pragma once
// Hand-made frame sets for tests: the channel of a kind and index, added in
// stored order when the frame set does not have it yet.
#include <algorithm>
#include <tuple>

#include "libzentanimtool/animation/frame_sets.h"

namespace ZentTest {

inline Zent::Tools::FrameSetChannel& channelOf(Zent::Tools::FrameSet& set, Zent::Tools::TrackKind kind,
                                               uint32_t index) {
  using Zent::Tools::TrackKind;
  const auto rank = [](TrackKind k, uint32_t i) {
    return k == TrackKind::User ? std::tuple(1u, i, 0u) : std::tuple(0u, i, static_cast<uint32_t>(k));
  };
  auto at = std::find_if(set.channels.begin(), set.channels.end(),
                         [&](const Zent::Tools::FrameSetChannel& c) { return !(rank(c.kind, c.index) < rank(kind, index)); });
  if (at == set.channels.end() || at->kind != kind || at->index != index) {
    Zent::Tools::FrameSetChannel channel;
    channel.kind = kind;
    channel.index = index;
    at = set.channels.insert(at, channel);
  }
  return *at;
}

}  // namespace ZentTest
