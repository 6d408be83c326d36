#pragma once
// <source> elements: their arrays and the <accessor> view (count, stride,
// offset) onto them.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libzentanimtool/import/collada/xml_parse.h"

#include "libzentanimtool/import/collada/id_index.h"
#include "libzentanimtool/import/collada/xml_parse.h"

namespace Zent::Collada {

// `count` groups of `stride` numbers starting at `offset`.
struct FloatAccessor {
  const XmlElement* array = nullptr;
  const std::vector<float>* data = nullptr;
  size_t count = 0;
  size_t stride = 1;
  size_t offset = 0;

  float at(size_t group, size_t component) const { return (*data)[offset + group * stride + component]; }
};

class SourceReader {
 public:
  SourceReader(const IdIndex& ids, std::unordered_map<const XmlElement*, FloatArrayNumbers>& floatArrays)
      : ids_(ids), floatArrays_(floatArrays) {}

  // The float data of a <source>; raises LoadError when the accessor or its
  // array is missing, malformed or too short, or holds a bad number.
  FloatAccessor floats(const XmlElement* source);
  // The names of a Name_array or IDREF_array <source>, the first of each
  // group; the views live as long as the reader and the tree.
  std::vector<std::string_view> names(const XmlElement* source);
  // The numbers of a float_array element, checked against its count.
  const std::vector<float>& floatArray(const XmlElement* array);
  // Frees the numbers of a float_array that nothing will read again;
  // accessors onto it must not be used afterwards.
  void release(const XmlElement* array);

 private:
  struct AccessorShape {
    const XmlElement* array = nullptr;
    size_t count = 0;
    size_t stride = 1;
    size_t offset = 0;
    bool declared = false;  // from an <accessor>, not implied
  };
  AccessorShape accessorShape(const XmlElement* source) const;
  void checkFits(const XmlElement* source, const AccessorShape& shape, size_t available) const;

  const IdIndex& ids_;
  std::unordered_map<const XmlElement*, FloatArrayNumbers>& floatArrays_;
};

}  // namespace Zent::Collada
