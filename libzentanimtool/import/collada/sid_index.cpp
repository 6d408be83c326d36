/*
 * Finds the shallowest element with a given sid below a scope element. The constructor numbers
 * elements in document order, so the descendants of an element occupy one unbroken range of
 * numbers. find cuts that range out of the sid's sorted holders with two binary searches, then
 * asks a precomputed table for the shallowest holder in it.
 */
#include "libzentanimtool/import/collada/sid_index.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {

SidIndex::SidIndex(const XmlElement* root) {
  if (root == nullptr) return;
  // Pre-order walk without recursion that also sees where each element ends.
  const XmlElement* element = root;
  size_t depth = 0;
  size_t order = 0;
  auto enter = [&](const XmlElement* entered) {
    std::optional<std::string_view> sid = attribute(entered, "sid");
    bool hasSid = sid && !sid->empty();
    if (hasSid) {
      Holders& holders = holders_[*sid];
      holders.elements.push_back(entered);
      holders.orders.push_back(order);
      holders.depths.push_back(depth);
    }
    std::optional<std::string_view> id = attribute(entered, "id");
    // Only elements with a sid or an id get a place, so a scope with neither finds nothing.
    if (hasSid || (id && !id->empty())) places_[entered].order = order;
    ++order;
  };
  auto leave = [&](const XmlElement* left) {
    // By now order is one past the number of the last descendant, which makes end exclusive.
    if (auto place = places_.find(left); place != places_.end()) place->second.end = order;
  };
  for (;;) {
    enter(element);
    if (const XmlElement* child = firstChildElement(element)) {
      element = child;
      ++depth;
      continue;
    }
    for (;;) {
      leave(element);
      if (element == root) {
        // The tables need the complete holder lists, so they are built once the walk is back at
        // the root.
        for (auto& entry : holders_) entry.second.buildTable();
        return;
      }
      if (const XmlElement* sibling = nextSiblingElement(element)) {
        element = sibling;
        break;
      }
      element = element->parent;
      --depth;
    }
  }
}

const XmlElement* SidIndex::find(const XmlElement* scope, std::string_view sid) const {
  auto holders = holders_.find(sid);
  auto place = places_.find(scope);
  if (holders == holders_.end() || place == places_.end()) return nullptr;
  // The holders below the scope are those numbered between its own place and its end.
  const std::vector<size_t>& orders = holders->second.orders;
  // upper_bound skips the scope itself, so it is never its own result.
  auto after = std::upper_bound(orders.begin(), orders.end(), place->second.order);
  auto first = static_cast<size_t>(after - orders.begin());
  auto last = static_cast<size_t>(std::lower_bound(after, orders.end(), place->second.end) - orders.begin());
  if (first >= last) return nullptr;
  return holders->second.elements[holders->second.shallowestIn(first, last)];
}

// At equal depth the smaller index wins, which is the earlier element in document order.
uint32_t SidIndex::Holders::better(uint32_t a, uint32_t b) const {
  if (depths[b] < depths[a] || (depths[b] == depths[a] && b < a)) return b;
  return a;
}

// Level k holds the best index of each run of 2^(k+1) holders, made from two runs of half that
// length. Five holders give four runs of 2 and two runs of 4; a single holder gives no levels.
void SidIndex::Holders::buildTable() {
  size_t count = elements.size();
  for (size_t span = 2; span <= count; span *= 2) {
    std::vector<uint32_t> level(count - span + 1);
    for (size_t i = 0; i < level.size(); ++i) {
      size_t half = span / 2;
      uint32_t left = span == 2 ? static_cast<uint32_t>(i) : shallowest.back()[i];
      uint32_t right = span == 2 ? static_cast<uint32_t>(i + half) : shallowest.back()[i + half];
      level[i] = better(left, right);
    }
    shallowest.push_back(std::move(level));
  }
}

// Needs first < last, which find checks beforehand.
uint32_t SidIndex::Holders::shallowestIn(size_t first, size_t last) const {
  size_t count = last - first;
  if (count == 1) return static_cast<uint32_t>(first);
  // Two runs of the largest power of two that fits cover the range.
  size_t level = std::bit_width(count) - 1;
  size_t span = size_t{1} << level;
  // For the range 2 to 7 (end excluded) count is 5, level 2 and span 4, so the runs starting at 2
  // and 3 are compared; their overlap does not change the best.
  const std::vector<uint32_t>& runs = shallowest[level - 1];
  return better(runs[first], runs[last - span]);
}

}  // namespace Zent::Collada
