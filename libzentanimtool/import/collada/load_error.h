#pragma once
// Why a document cannot be used. Raised anywhere while a document is read,
// caught by Document::load, which keeps the text for lastError().
#include <stdexcept>
#include <string>

#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises "line N: <element ...>: message" for the element at fault.
[[noreturn]] void failAt(const XmlElement* element, const std::string& message);

}  // namespace Zent::Collada
