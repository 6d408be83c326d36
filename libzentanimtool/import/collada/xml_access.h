#pragma once
// Small read-only helpers over the element tree: element names, attributes,
// text and the description of an element for error messages. Elements are
// matched by their local names.
#include <optional>
#include <string>
#include <string_view>

#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

bool isElement(const XmlElement* node);
bool isElement(const XmlElement* node, std::string_view name);
std::string_view elementName(const XmlElement* element);

// The attribute's value, or nullopt when the element has no such attribute.
std::optional<std::string_view> attribute(const XmlElement* element, std::string_view name);
std::string_view attributeOr(const XmlElement* element, std::string_view name, std::string_view fallback);

const XmlElement* firstChildElement(const XmlElement* element);
const XmlElement* nextSiblingElement(const XmlElement* node);
const XmlElement* firstChildElement(const XmlElement* element, std::string_view name);

// Calls f(child) for every child element, in document order.
template <class F>
void forEachChildElement(const XmlElement* element, F&& f) {
  for (const XmlElement* child = firstChildElement(element); child != nullptr; child = nextSiblingElement(child)) {
    f(child);
  }
}

// The element's character data, CDATA included, comments left out.
std::string_view elementText(const XmlElement* element);

// The name attribute, or the id when the name is missing or empty.
std::string nameOrId(const XmlElement* element);

// Pre-order walk of the elements below `root` (root excluded), without
// recursion; descends into an element only when visit(element) is true.
template <class Visit>
void walkElements(const XmlElement* root, Visit&& visit) {
  const XmlElement* element = firstChildElement(root);
  while (element != nullptr) {
    const XmlElement* child = visit(element) ? firstChildElement(element) : nullptr;
    if (child != nullptr) {
      element = child;
      continue;
    }
    while (element != root && nextSiblingElement(element) == nullptr) element = element->parent;
    element = element == root ? nullptr : nextSiblingElement(element);
  }
}

long lineOf(const XmlElement* node);

// "<name id='...' sid='...'>" for messages.
std::string describe(const XmlElement* element);

}  // namespace Zent::Collada
