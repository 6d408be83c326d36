/*
 * Turns the bytes of one accessor into a flat list of floats. readAccessor checks the type and
 * component type first, then fills the list with zeros or from a buffer view, lets applySparse
 * overwrite single elements, and finally refuses values that are not finite. Both the base data
 * and the sparse data get their byte pointers from elementsIn, which does the range checks, so the
 * decoding helpers read without checks of their own. Failures are thrown as GltfError with the
 * accessor or buffer view named.
 */
#include "libzentanimtool/import/gltf/accessor_data.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "libzentanimtool/import/gltf/gltf_error.h"

namespace Zent::Gltf {
namespace {

// Accessors without a buffer view hold zeros (before sparse substitution);
// their count is bounded so that a small document cannot ask for gigabytes.
constexpr size_t MAX_VIEWLESS_ELEMENTS = size_t{1} << 24;

std::string typeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    case TINYGLTF_TYPE_MAT2: return "MAT2";
    case TINYGLTF_TYPE_MAT3: return "MAT3";
    case TINYGLTF_TYPE_MAT4: return "MAT4";
  }
  return "type " + std::to_string(type);
}

// Bytes per component, or 0 for a component type not listed here; the callers use that 0 to refuse
// the type.
size_t componentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
  }
  return 0;
}

// Component value at `bytes` (little-endian), normalized integers as the
// format defines them.
float componentValue(const unsigned char* bytes, int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      // Built by shifts, so the result does not depend on the host's byte order or on the
      // alignment of bytes: 00 00 80 3F gives 0x3F800000, which is 1.0.
      uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
      float value;
      std::memcpy(&value, &bits, 4);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      // The signed range has one more step below zero than above: -128 / 127 is about -1.008,
      // which fmax brings back to -1. SHORT has the same case at -32768.
      return std::fmax(static_cast<float>(static_cast<int8_t>(bytes[0])) / 127.0f, -1.0f);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return static_cast<float>(bytes[0]) / 255.0f;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      // The two bytes are joined as an int, and the cast to int16_t brings the sign back: 00 80
      // joins to 32768 and becomes -32768.
      return std::fmax(static_cast<float>(static_cast<int16_t>(bytes[0] | bytes[1] << 8)) / 32767.0f, -1.0f);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return static_cast<float>(bytes[0] | bytes[1] << 8) / 65535.0f;
  }
  // Not reached through readAccessor, which lets through only the five component types handled
  // above.
  return 0.0f;
}

// Any type other than the two short ones is read as four bytes, so applySparse must refuse signed,
// float and unknown types before it calls this.
uint32_t indexValue(const unsigned char* bytes, int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return bytes[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
  }
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A run of `count` elements of `elementSize` bytes, `stride` apart, starting
// `offset` bytes into buffer view `viewIndex`: checked against the view and
// the view against its buffer; returns the first byte.
const unsigned char* elementsIn(const tinygltf::Model& model, int viewIndex, size_t offset, size_t count,
                                size_t elementSize, size_t stride, const std::string& where) {
  if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size()) {
    throw GltfError(where + ": bufferView " + std::to_string(viewIndex) + " does not exist");
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(viewIndex)];
  std::string viewName = "bufferViews[" + std::to_string(viewIndex) + "]";
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
    throw GltfError(viewName + ": buffer " + std::to_string(view.buffer) + " does not exist");
  }
  const tinygltf::Buffer& buffer = model.buffers[static_cast<size_t>(view.buffer)];
  // The first comparison guarantees that the subtraction in the second cannot wrap around; adding
  // offset and length instead could overflow.
  if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset) {
    throw GltfError(viewName + ": bytes " + std::to_string(view.byteOffset) + " + " + std::to_string(view.byteLength) +
                    " lie outside buffers[" + std::to_string(view.buffer) + "] (" + std::to_string(buffer.data.size()) +
                    " bytes)");
  }
  // With no elements the offset is not checked and the pointer may be null for an empty buffer, so
  // callers must not read through it.
  if (count == 0) return buffer.data.data();
  // Last byte needed: offset + (count - 1) * stride + elementSize, without overflow.
  bool inside = offset <= view.byteLength && elementSize <= view.byteLength - offset &&
                (count - 1) <= (view.byteLength - offset - elementSize) / (stride == 0 ? 1 : stride);
  if (!inside) {
    throw GltfError(where + ": " + std::to_string(count) + " elements of " + std::to_string(elementSize) +
                    " bytes from byte " + std::to_string(offset) + " lie outside " + viewName + " (" +
                    std::to_string(view.byteLength) + " bytes)");
  }
  return buffer.data.data() + view.byteOffset + offset;
}

// Overwrites the listed elements of values, which must already hold accessor.count * components
// floats. Indices and substitutes are both read as tightly packed runs of count entries.
void applySparse(const tinygltf::Model& model, const tinygltf::Accessor& accessor, size_t components,
                 std::vector<float>& values, const std::string& where) {
  const auto& sparse = accessor.sparse;
  if (sparse.count < 0) throw GltfError(where + ": sparse count " + std::to_string(sparse.count) + " is negative");
  size_t count = static_cast<size_t>(sparse.count);
  if (count > accessor.count) {
    throw GltfError(where + ": sparse count " + std::to_string(count) + " exceeds the accessor's count " +
                    std::to_string(accessor.count));
  }
  size_t indexSize = componentSize(sparse.indices.componentType);
  if (sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
      sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT ||
      sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT || indexSize == 0) {
    throw GltfError(where + ": sparse indices have component type " + std::to_string(sparse.indices.componentType) +
                    ", not an unsigned integer type");
  }
  if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) throw GltfError(where + ": negative sparse byteOffset");
  const unsigned char* indices = elementsIn(model, sparse.indices.bufferView, static_cast<size_t>(sparse.indices.byteOffset),
                                            count, indexSize, indexSize, where + ".sparse.indices");
  size_t elementSize = componentSize(accessor.componentType) * components;
  const unsigned char* substitutes = elementsIn(model, sparse.values.bufferView, static_cast<size_t>(sparse.values.byteOffset),
                                                count, elementSize, elementSize, where + ".sparse.values");
  for (size_t s = 0; s < count; ++s) {
    uint32_t target = indexValue(indices + s * indexSize, sparse.indices.componentType);
    // Keeps the write below inside values. A throw here may leave some elements replaced, but
    // readAccessor's list is then discarded with them.
    if (target >= accessor.count) {
      throw GltfError(where + ".sparse.indices[" + std::to_string(s) + "]: index " + std::to_string(target) +
                      " is not below the accessor's count " + std::to_string(accessor.count));
    }
    // When an index is repeated, the later entry wins.
    for (size_t c = 0; c < components; ++c) {
      values[target * components + c] =
          componentValue(substitutes + s * elementSize + c * componentSize(accessor.componentType), accessor.componentType);
    }
  }
}

}  // namespace

// The returned list holds count * components floats, so component c of element e is at e *
// components + c. An accessor with count 0 gives an empty list, which callers have to expect.
std::vector<float> readAccessor(const tinygltf::Model& model, int index, const AccessorRule& rule) {
  std::string where = "accessors[" + std::to_string(index) + "]";
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) throw GltfError(where + ": no such accessor");
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  if (accessor.type != rule.type) {
    throw GltfError(where + ": type " + typeName(accessor.type) + ", expected " + typeName(rule.type));
  }
  int componentType = accessor.componentType;
  bool isFloat = componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  // Sizes 1 and 2 pass; this leaves out UNSIGNED_INT, which has 4, and unknown types, which have
  // 0. The normalized flag is needed because componentValue divides every integer by its type's
  // largest value.
  bool isNormalizedInteger = accessor.normalized && componentSize(componentType) > 0 && componentSize(componentType) < 4;
  if (!isFloat && !(rule.normalizedIntegersAllowed && isNormalizedInteger)) {
    throw GltfError(where + ": component type " + std::to_string(componentType) +
                    (accessor.normalized ? " (normalized)" : "") + " is not allowed here, expected FLOAT" +
                    (rule.normalizedIntegersAllowed ? " or a normalized BYTE, UNSIGNED_BYTE, SHORT or UNSIGNED_SHORT" : ""));
  }
  size_t components = static_cast<size_t>(tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)));
  size_t size = componentSize(componentType);
  size_t elementSize = components * size;

  std::vector<float> values;
  // -1 stands for no buffer view, so only lower values are errors here; indices that are too high
  // are left to elementsIn.
  if (accessor.bufferView < -1) throw GltfError(where + ": bufferView " + std::to_string(accessor.bufferView) + " does not exist");
  if (accessor.bufferView < 0) {
    // Checked before the list is allocated, as no buffer size limits the count here. The bound is
    // on elements, so a MAT4 accessor may still ask for 16 floats for each.
    if (accessor.count > MAX_VIEWLESS_ELEMENTS) {
      throw GltfError(where + ": count " + std::to_string(accessor.count) + " without a bufferView is more than " +
                      std::to_string(MAX_VIEWLESS_ELEMENTS));
    }
    values.assign(accessor.count * components, 0.0f);
  } else {
    size_t stride = elementSize;
    // A view index out of range skips the stride lookup and is reported by elementsIn below.
    if (static_cast<size_t>(accessor.bufferView) < model.bufferViews.size()) {
      size_t viewStride = model.bufferViews[static_cast<size_t>(accessor.bufferView)].byteStride;
      if (viewStride != 0) {
        // For VEC3 floats, 12 bytes each, a stride of 16 passes; 8 would make elements overlap,
        // and 14 is not a multiple of the 4-byte component.
        if (viewStride < elementSize || viewStride % size != 0) {
          throw GltfError(where + ": byteStride " + std::to_string(viewStride) + " of bufferViews[" +
                          std::to_string(accessor.bufferView) + "] does not fit elements of " +
                          std::to_string(elementSize) + " bytes");
        }
        stride = viewStride;
      }
    }
    const unsigned char* first =
        elementsIn(model, accessor.bufferView, accessor.byteOffset, accessor.count, elementSize, stride, where);
    // Sized only after elementsIn has accepted the range: the stride is at least elementSize, so
    // the count is limited by bytes that exist, and the floats take at most four times those
    // bytes.
    values.resize(accessor.count * components);
    if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && stride == elementSize &&
        std::endian::native == std::endian::little) {
      // Tightly packed floats, as exporters write them: one copy.
      if (!values.empty()) std::memcpy(values.data(), first, values.size() * sizeof(float));
    } else {
      for (size_t e = 0; e < accessor.count; ++e) {
        for (size_t c = 0; c < components; ++c) values[e * components + c] = componentValue(first + e * stride + c * size, componentType);
      }
    }
  }
  // Substitution comes before the finite check, so substitutes are checked as well, and a base
  // value that is not finite does no harm if it is replaced.
  if (accessor.sparse.isSparse) applySparse(model, accessor, components, values, where);

  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      // Splits the flat position for the message: with three components, i = 7 is element 2,
      // component 1.
      throw GltfError(where + ": element " + std::to_string(i / components) + " component " +
                      std::to_string(i % components) + " is not a finite number");
    }
  }
  return values;
}

}  // namespace Zent::Gltf
