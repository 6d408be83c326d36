#pragma once
// The text of an XML well-formedness error: "line N: what is wrong", worded
// for the common faults (empty file, text before the root, tags that do not
// match, a file that ends inside an element) and in expat's words otherwise.
#include <string>

#include <expat.h>

#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

// What the parse had reached when expat stopped.
struct XmlErrorContext {
  bool sawRoot = false;                       // the root element had started
  const XmlElement* openElement = nullptr;  // the innermost element still open
  std::string unknownEncoding;              // the declared encoding, when no converter knows it
};

std::string xmlErrorText(XML_Parser parser, const XmlErrorContext& context);

}  // namespace Zent::Collada
