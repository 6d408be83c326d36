#pragma once
// Parses a file into a libxml2 tree without touching the network, DTDs or
// external entities. Documents that declare entities are refused outright:
// COLLADA has no use for them and it keeps expansion bombs out.
//
// The text of <float_array> elements does not go into the tree: its numbers
// are parsed while libxml2 reads them, which keeps long sampled clips (tens
// of megabytes in one array) fast and small.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>

namespace Zent::Collada {

struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const;
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

// The numbers of one float_array, up to its first bad token.
struct FloatArrayNumbers {
  std::vector<float> values;
  std::string problem;  // what is wrong with the first bad token; empty if none
};

struct ParsedXml {
  XmlDocument document;
  // Every float_array with text; one without text is absent.
  std::unordered_map<const xmlNode*, FloatArrayNumbers> floatArrays;
};

// Raises LoadError with libxml2's first error when the file cannot be read or
// is not well-formed XML. libxml2 itself prints nothing.
ParsedXml parseXmlFile(const std::string& path);
// The same for a document already in memory; name stands for it in messages.
ParsedXml parseXmlMemory(const void* data, size_t size, const std::string& name);

}  // namespace Zent::Collada
