#pragma once
// Bounds-checked reading of a binary file image in its byte order. Every read
// names what it wants; a read that would leave the image calls the reader's
// rejection with that name, which reports the damage in the words of the
// file's format and raises.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "libzentanimtool/core/binary_layout.h"

namespace Zent::Tools {

enum class ByteOrder { Little, Big, Neither };

// The first four bytes read little-endian; missing bytes count as zero.
uint32_t firstWordLittleEndian(const uint8_t* data, size_t size);
// The byte order whose reading of the first four bytes is magic.
ByteOrder byteOrderOf(const uint8_t* data, size_t size, uint32_t magic);

class ByteReader {
 public:
  // Prints why `what` cannot be read and raises; it never returns.
  using Rejection = void (*)(const char* what);

  ByteReader(const uint8_t* data, size_t size, bool bigEndian, Rejection reject);

  uint64_t size() const { return size_; }
  bool bigEndian() const { return bigEndian_; }
  bool holds(uint64_t position, uint64_t length) const { return position <= size_ && length <= size_ - position; }

  // The bytes [position, position + length).
  const uint8_t* bytes(uint64_t position, uint64_t length, const char* what) const;
  uint8_t u8(uint64_t position, const char* what) const { return *bytes(position, 1, what); }
  uint16_t u16(uint64_t position, const char* what) const;
  uint32_t u32(uint64_t position, const char* what) const;
  float f32(uint64_t position, const char* what) const;

  // A header field read as its type prescribes (I32 fields as their bits).
  uint32_t field(const HeaderField& field, const char* what) const;
  // Where the section of a self-relative offset field starts: the field's
  // position plus the stored value, which may lie anywhere; none when the
  // stored value is 0 (the section is absent).
  std::optional<int64_t> sectionStart(const HeaderField& field, const char* what) const;

 private:
  const uint8_t* data_;
  uint64_t size_;
  bool bigEndian_;
  Rejection reject_;
};

}  // namespace Zent::Tools
