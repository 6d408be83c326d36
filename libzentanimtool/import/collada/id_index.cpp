/*
 * Maps id attributes to their elements in one walk over the tree, then answers lookups from that
 * map.
 */
#include "libzentanimtool/import/collada/id_index.h"

#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {

IdIndex::IdIndex(const XmlElement* root) {
  auto index = [this](const XmlElement* element) {
    // emplace leaves an existing entry alone, which is what makes the first of several equal ids
    // win.
    if (std::optional<std::string_view> id = attribute(element, "id"); id && !id->empty()) elements_.emplace(*id, element);
    return true;
  };
  if (root != nullptr) {
    index(root);
    walkElements(root, index);
  }
}

const XmlElement* IdIndex::find(std::string_view id) const {
  auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : found->second;
}

const XmlElement* IdIndex::resolveUrl(std::string_view url) const {
  // "#arm" looks up "arm"; a lone "#" names nothing.
  if (url.size() < 2 || url.front() != '#') return nullptr;
  return find(url.substr(1));
}

}  // namespace Zent::Collada
