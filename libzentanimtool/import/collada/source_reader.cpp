/*
 * Resolves a source element to an array plus a count, stride and offset, and raises a LoadError
 * through failAt for a shape that would read past that array. Both floats and names take the shape
 * from accessorShape, fill in the count when no accessor gave one, and run checkFits before a
 * value is indexed. Numbers are not parsed here: they come from the map handed to the constructor,
 * while names are split from the element's text on each call.
 */
#include "libzentanimtool/import/collada/source_reader.h"

#include <cstdint>
#include <optional>

#include "libzentanimtool/import/collada/load_error.h"
#include "libzentanimtool/import/collada/number_text.h"
#include "libzentanimtool/import/collada/xml_access.h"

namespace Zent::Collada {
namespace {

bool isArrayElement(const XmlElement* element) {
  std::string_view name = elementName(element);
  // The name must be longer than the suffix itself, so an element called just _array does not
  // count.
  return name.size() > 6 && name.substr(name.size() - 6) == "_array";
}

size_t unsignedAttribute(const XmlElement* element, std::string_view name, size_t fallback) {
  std::optional<std::string_view> text = attribute(element, name);
  if (!text) return fallback;
  std::optional<uint64_t> value = parseUnsigned(*text);
  // Refusing values above SIZE_MAX / 2 keeps the cast below from truncating where size_t is
  // narrower than 64 bits. The fallback covers only an absent attribute, not a malformed one.
  if (!value || *value > SIZE_MAX / 2) failAt(element, "attribute " + std::string(name) + " is not a valid count");
  return static_cast<size_t>(*value);
}

std::optional<size_t> declaredCount(const XmlElement* array) {
  if (!attribute(array, "count")) return std::nullopt;
  return unsignedAttribute(array, "count", 0);
}

}  // namespace

const std::vector<float>& SourceReader::floatArray(const XmlElement* array) {
  static const FloatArrayNumbers noNumbers;
  if (!isElement(array, "float_array")) failAt(array, "expected a float_array");
  auto found = floatArrays_.find(array);
  const FloatArrayNumbers& numbers = found != floatArrays_.end() ? found->second : noNumbers;
  // Tested before the count, so that a malformed number is reported as itself and not as a wrong
  // total.
  if (!numbers.problem.empty()) failAt(array, numbers.problem);
  std::optional<size_t> count = declaredCount(array);
  if (count && numbers.values.size() != *count) {
    failAt(array, "holds " + std::to_string(numbers.values.size()) + " numbers but its count is " +
                      std::to_string(*count));
  }
  return numbers.values;
}

void SourceReader::release(const XmlElement* array) { floatArrays_.erase(array); }

SourceReader::AccessorShape SourceReader::accessorShape(const XmlElement* source) const {
  if (!isElement(source, "source")) failAt(source, "expected a <source>");
  AccessorShape shape;
  const XmlElement* common = firstChildElement(source, "technique_common");
  const XmlElement* accessor = common != nullptr ? firstChildElement(common, "accessor") : nullptr;
  if (accessor != nullptr) {
    std::string_view url = attributeOr(accessor, "source", "");
    // The url may lead to an element outside this source. Whether it is the right kind of array is
    // left to floatArray and names.
    shape.array = ids_.resolveUrl(url);
    if (shape.array == nullptr) failAt(accessor, "source '" + std::string(url) + "' names no element of the document");
    if (!attribute(accessor, "count")) failAt(accessor, "has no count");
    shape.count = unsignedAttribute(accessor, "count", 0);
    shape.stride = unsignedAttribute(accessor, "stride", 1);
    shape.offset = unsignedAttribute(accessor, "offset", 0);
    // checkFits would accept a stride of 0 with any count, and every group would then be the same
    // value.
    if (shape.stride == 0) failAt(accessor, "stride 0");
    shape.declared = true;
    return shape;
  }
  // Without an accessor the source's own array is read one value at a time.
  forEachChildElement(source, [&](const XmlElement* child) {
    if (shape.array == nullptr && isArrayElement(child)) shape.array = child;
  });
  if (shape.array == nullptr) failAt(source, "has neither an accessor nor an array");
  return shape;
}

// With 10 values, offset 1 and stride 3, a count of 3 fits (9 / 3 = 3) and ends at index 9; a
// count of 4 does not (9 / 4 = 2). The offset is tested first because the unsigned subtraction
// would wrap, and a count of 0 must skip the division.
void SourceReader::checkFits(const XmlElement* source, const AccessorShape& shape, size_t available) const {
  // count * stride + offset <= available, without overflow.
  bool fits = shape.offset <= available &&
              (shape.count == 0 || shape.stride <= (available - shape.offset) / shape.count);
  if (!fits) {
    failAt(source, "its accessor reads " + std::to_string(shape.count) + " x " + std::to_string(shape.stride) +
                       " values from offset " + std::to_string(shape.offset) + " but the array holds " +
                       std::to_string(available));
  }
}

FloatAccessor SourceReader::floats(const XmlElement* source) {
  AccessorShape shape = accessorShape(source);
  const std::vector<float>& data = floatArray(shape.array);
  if (!shape.declared) shape.count = data.size();
  checkFits(source, shape, data.size());
  return FloatAccessor{shape.array, &data, shape.count, shape.stride, shape.offset};
}

std::vector<std::string_view> SourceReader::names(const XmlElement* source) {
  AccessorShape shape = accessorShape(source);
  std::string_view kind = elementName(shape.array);
  if (kind != "Name_array" && kind != "IDREF_array") failAt(shape.array, "expected a Name_array or IDREF_array");
  std::string_view text = elementText(shape.array);
  std::optional<size_t> count = declaredCount(shape.array);
  std::vector<std::string_view> tokens = splitTokens(text, count.value_or(0));
  if (count && tokens.size() != *count) {
    failAt(shape.array, "holds " + std::to_string(tokens.size()) + " names but its count is " + std::to_string(*count));
  }
  if (!shape.declared) shape.count = tokens.size();
  checkFits(source, shape, tokens.size());
  // The wanted names are then the leading tokens. checkFits has shown that count is at most
  // tokens.size(), so the resize only shrinks.
  if (shape.stride == 1 && shape.offset == 0) {
    tokens.resize(shape.count);
    return tokens;
  }
  std::vector<std::string_view> names;
  names.reserve(shape.count);
  // With stride 2 and offset 1, a count of 3 takes tokens 1, 3 and 5.
  for (size_t i = 0; i < shape.count; ++i) names.push_back(tokens[shape.offset + i * shape.stride]);
  return names;
}

}  // namespace Zent::Collada
