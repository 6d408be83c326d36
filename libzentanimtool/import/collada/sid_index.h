#pragma once
// Lookup of elements by their sid attribute within a scope, for the sid parts
// of animation targets. A target's sid names the element that a breadth-first
// search below the scope meets first: the shallowest element below the scope
// with that sid and, of those, the first in document order.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

class SidIndex {
 public:
  // Indexes every element of the tree in one walk. The tree must outlive
  // the index.
  explicit SidIndex(const XmlElement* root);

  // The element with this sid below `scope` (the scope itself excluded), or
  // null. Scopes are elements with an id or a sid (where targets start and
  // what earlier sids found); any other scope finds nothing.
  const XmlElement* find(const XmlElement* scope, std::string_view sid) const;

 private:
  // Elements below an element hold the places order + 1 .. end - 1 of the
  // document-order numbering.
  struct Place {
    size_t order = 0;
    size_t end = 0;
  };

  // The elements with one sid, in document order, and a table of the
  // shallowest of every run of 2^level of them.
  struct Holders {
    std::vector<const XmlElement*> elements;
    std::vector<size_t> orders;
    std::vector<size_t> depths;
    // shallowest[level - 1][i]: the holder (first of equals) among i .. i + 2^level - 1.
    std::vector<std::vector<uint32_t>> shallowest;

    uint32_t better(uint32_t a, uint32_t b) const;
    void buildTable();
    // The shallowest, first of equals, among holders first .. last - 1.
    uint32_t shallowestIn(size_t first, size_t last) const;
  };

  std::unordered_map<const XmlElement*, Place> places_;  // elements with an id or a sid
  std::unordered_map<std::string_view, Holders> holders_;
};

}  // namespace Zent::Collada
