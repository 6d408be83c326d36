#include "libzentanimtool/core/byte_reader.h"

#include <cstdlib>
#include <cstring>

namespace Zent::Tools {

uint32_t firstWordLittleEndian(const uint8_t* data, size_t size) {
  uint8_t word[4] = {};
  if (data != nullptr && size > 0) std::memcpy(word, data, size < 4 ? size : 4);
  return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
}

ByteOrder byteOrderOf(const uint8_t* data, size_t size, uint32_t magic) {
  const uint32_t little = firstWordLittleEndian(data, size);
  const uint32_t big = (little >> 24) | ((little >> 8) & 0xFF00u) | ((little << 8) & 0xFF0000u) | (little << 24);
  if (little == magic) return ByteOrder::Little;
  if (big == magic) return ByteOrder::Big;
  return ByteOrder::Neither;
}

ByteReader::ByteReader(const uint8_t* data, size_t size, bool bigEndian, Rejection reject)
    : data_(data), size_(data != nullptr ? size : 0), bigEndian_(bigEndian), reject_(reject) {}

const uint8_t* ByteReader::bytes(uint64_t position, uint64_t length, const char* what) const {
  if (!holds(position, length)) {
    reject_(what);
    std::abort();  // a rejection raises; reading on would leave the image
  }
  return data_ + position;
}

uint16_t ByteReader::u16(uint64_t position, const char* what) const {
  const uint8_t* b = bytes(position, 2, what);
  return bigEndian_ ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

uint32_t ByteReader::u32(uint64_t position, const char* what) const {
  const uint8_t* b = bytes(position, 4, what);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | b[bigEndian_ ? i : 3 - i];
  return value;
}

float ByteReader::f32(uint64_t position, const char* what) const {
  const uint32_t bits = u32(position, what);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint32_t ByteReader::field(const HeaderField& field, const char* what) const {
  return field.type == FieldType::U16 ? u16(field.offset, what) : u32(field.offset, what);
}

std::optional<int64_t> ByteReader::sectionStart(const HeaderField& field, const char* what) const {
  const int32_t offset = static_cast<int32_t>(u32(field.offset, what));
  if (offset == 0) return std::nullopt;
  return static_cast<int64_t>(field.offset) + offset;
}

}  // namespace Zent::Tools
