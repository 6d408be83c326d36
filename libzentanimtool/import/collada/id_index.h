#pragma once
// Document-wide lookup of elements by their id attribute, for "#id" URLs,
// sources and the first part of animation targets.
#include <string_view>
#include <unordered_map>

#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

class IdIndex {
 public:
  // Indexes every element of the tree; when ids repeat the first in document
  // order wins. The tree must outlive the index.
  explicit IdIndex(const XmlElement* root);

  const XmlElement* find(std::string_view id) const;
  // The element named by a same-document URL "#id"; null for anything else
  // (no such id, or a reference to another document).
  const XmlElement* resolveUrl(std::string_view url) const;

 private:
  std::unordered_map<std::string_view, const XmlElement*> elements_;
};

}  // namespace Zent::Collada
