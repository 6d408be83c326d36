#pragma once
// Parses a file with expat into a small element tree, without touching the
// network, DTDs or external entities. Documents that declare entities are
// refused outright: COLLADA has no use for them and it keeps expansion bombs
// out.
//
// The text of <float_array> elements does not go into the tree: its numbers
// are parsed while expat reads them, which keeps long sampled clips (tens of
// megabytes in one array) fast and small.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libzentanimtool/import/collada/xml_string_store.h"

namespace Zent::Collada {

// One element of the tree. Names are local names: a prefix bound to a
// namespace is dropped, as are the namespace declarations themselves.
// Names and attributes are held by the tree's string store.
struct XmlElement {
  std::string_view name;
  std::span<const XmlAttribute> attributes;  // document order
  // The element's own character data (CDATA included, comments left out),
  // joined; empty for a float_array, whose numbers are parsed instead.
  std::string text;
  long line = 0;  // line of the end of the start tag
  XmlElement* parent = nullptr;
  XmlElement* firstChild = nullptr;
  XmlElement* nextSibling = nullptr;
};

// The numbers of one float_array, up to its first bad token.
struct FloatArrayNumbers {
  std::vector<float> values;
  std::string problem;  // what is wrong with the first bad token; empty if none
};

struct ParsedXml {
  XmlStringStore strings;
  // Every element, the root first; a deque keeps their addresses and frees
  // them without recursion however deep the tree.
  std::deque<XmlElement> elements;
  // Every float_array with text; one without text is absent.
  std::unordered_map<const XmlElement*, FloatArrayNumbers> floatArrays;

  const XmlElement* root() const { return elements.empty() ? nullptr : &elements.front(); }
};

// Documents up to this size are read whole and parsed in one call; larger
// ones are read and parsed a piece at a time.
constexpr uint64_t WHOLE_DOCUMENT_LIMIT = uint64_t{2} << 20;

// Raises LoadError with the first XML error when the file cannot be read or
// is not well-formed XML. Nothing is printed.
ParsedXml parseXmlFile(const std::string& path);
// The same for a document already in memory; name stands for it in messages.
ParsedXml parseXmlMemory(const void* data, size_t size, const std::string& name);

}  // namespace Zent::Collada
