/*
 * Reads names, attributes, text and links straight from the parsed elements without changing the
 * tree. Lookups compare names exactly and return the first match. Only isElement accepts a null
 * element; the other functions dereference it. The error path joins lineOf and describe into the
 * LoadError that failAt throws.
 */
#include "libzentanimtool/import/collada/xml_access.h"

#include "libzentanimtool/import/collada/load_error.h"

namespace Zent::Collada {

bool isElement(const XmlElement* node) { return node != nullptr; }

bool isElement(const XmlElement* node, std::string_view name) { return node != nullptr && node->name == name; }

std::string_view elementName(const XmlElement* element) { return element->name; }

std::optional<std::string_view> attribute(const XmlElement* element, std::string_view name) {
  for (const XmlAttribute& attribute : element->attributes) {
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

// An attribute written with an empty value yields that empty value, not the fallback. The fallback
// itself may be returned, so its text must outlive the result.
std::string_view attributeOr(const XmlElement* element, std::string_view name, std::string_view fallback) {
  std::optional<std::string_view> value = attribute(element, name);
  return value ? *value : fallback;
}

const XmlElement* firstChildElement(const XmlElement* element) { return element->firstChild; }

const XmlElement* nextSiblingElement(const XmlElement* node) { return node->nextSibling; }

const XmlElement* firstChildElement(const XmlElement* element, std::string_view name) {
  for (const XmlElement* child = firstChildElement(element); child != nullptr; child = nextSiblingElement(child)) {
    if (isElement(child, name)) return child;
  }
  return nullptr;
}

// Empty for a float_array, whose characters the XML parser sends to its number list instead.
std::string_view elementText(const XmlElement* element) { return element->text; }

std::string nameOrId(const XmlElement* element) {
  std::string_view name = attributeOr(element, "name", "");
  return std::string(name.empty() ? attributeOr(element, "id", "") : name);
}

long lineOf(const XmlElement* node) { return node->line; }

// The id comes before the sid whatever their order in the document, and an absent one is left out.
std::string describe(const XmlElement* element) {
  std::string text = "<";
  text += elementName(element);
  for (std::string_view key : {"id", "sid"}) {
    if (std::optional<std::string_view> value = attribute(element, key)) {
      text += " ";
      text += key;
      text += "='";
      text += *value;
      text += "'";
    }
  }
  text += ">";
  return text;
}

// Throws on every path, and callers rely on that: the code after their checks runs as if the check
// had passed.
void failAt(const XmlElement* element, const std::string& message) {
  throw LoadError("line " + std::to_string(lineOf(element)) + ": " + describe(element) + ": " + message);
}

}  // namespace Zent::Collada
