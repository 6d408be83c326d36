// The bounds-checked byte reader both binary readers use.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libzentanimtool/core/byte_reader.h"

using namespace Zent::Tools;

namespace {

using Bytes = std::vector<uint8_t>;

// The rejection of these tests: the name of what was wanted, as an exception.
struct Rejected : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void reject(const char* what) { throw Rejected(what); }

std::string rejectionOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const Rejected& rejected) {
    return rejected.what();
  }
  return "";
}

TEST(ByteReader, ReadsFieldsInTheFileByteOrder) {
  // 1.0f is 0x3F800000.
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x3F, 0x80, 0x00, 0x00};
  const ByteReader big(bytes.data(), bytes.size(), true, reject);
  EXPECT_EQ(big.u8(1, "byte"), 0x02u);
  EXPECT_EQ(big.u16(0, "u16"), 0x0102u);
  EXPECT_EQ(big.u32(0, "u32"), 0x01020304u);
  EXPECT_EQ(big.f32(4, "f32"), 1.0f);
  EXPECT_EQ(big.field(HeaderField{2, FieldType::U16}, "field"), 0x0304u);
  EXPECT_EQ(big.field(HeaderField{0, FieldType::U32}, "field"), 0x01020304u);

  const ByteReader little(bytes.data(), bytes.size(), false, reject);
  EXPECT_EQ(little.u16(0, "u16"), 0x0201u);
  EXPECT_EQ(little.u32(0, "u32"), 0x04030201u);
  EXPECT_EQ(little.u32(4, "u32"), 0x0000803Fu);
}

TEST(ByteReader, EveryReadBeyondTheBytesIsRejectedWithItsName) {
  const Bytes bytes(8, 0);
  const ByteReader file(bytes.data(), bytes.size(), false, reject);
  EXPECT_EQ(rejectionOf([&] { file.u32(4, "last word"); }), "");
  EXPECT_EQ(rejectionOf([&] { file.bytes(8, 0, "empty tail"); }), "");
  EXPECT_EQ(rejectionOf([&] { file.u32(5, "word"); }), "word");
  EXPECT_EQ(rejectionOf([&] { file.u16(7, "half"); }), "half");
  EXPECT_EQ(rejectionOf([&] { file.u8(8, "byte"); }), "byte");
  EXPECT_EQ(rejectionOf([&] { file.f32(UINT64_MAX - 1, "far float"); }), "far float");
  // A length that would wrap the end position around is still outside.
  EXPECT_EQ(rejectionOf([&] { file.bytes(4, UINT64_MAX - 2, "long run"); }), "long run");
  EXPECT_EQ(rejectionOf([&] { file.field(HeaderField{6, FieldType::U32}, "header"); }), "header");

  const ByteReader none(nullptr, 16, false, reject);  // no bytes, whatever the size says
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(rejectionOf([&] { none.u8(0, "nothing"); }), "nothing");
}

TEST(ByteReader, SectionStartsCountFromTheOffsetField) {
  // Offsets at 0 (+8), 4 (0: absent), 8 (-8) and 12 (-20), little-endian.
  const Bytes bytes = {8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0xEC, 0xFF, 0xFF, 0xFF};
  const ByteReader file(bytes.data(), bytes.size(), false, reject);
  EXPECT_EQ(file.sectionStart(HeaderField{0, FieldType::I32}, "s"), std::optional<int64_t>(8));
  EXPECT_EQ(file.sectionStart(HeaderField{4, FieldType::I32}, "s"), std::nullopt);
  EXPECT_EQ(file.sectionStart(HeaderField{8, FieldType::I32}, "s"), std::optional<int64_t>(0));
  EXPECT_EQ(file.sectionStart(HeaderField{12, FieldType::I32}, "s"), std::optional<int64_t>(-8));
  EXPECT_EQ(rejectionOf([&] { file.sectionStart(HeaderField{14, FieldType::I32}, "offset"); }), "offset");
}

TEST(ByteReader, ByteOrderFollowsFromTheMagic) {
  const uint32_t magic = 0x5A413038;
  const Bytes little = {0x38, 0x30, 0x41, 0x5A, 0xFF};
  const Bytes big = {0x5A, 0x41, 0x30, 0x38};
  const Bytes other = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(byteOrderOf(little.data(), little.size(), magic), ByteOrder::Little);
  EXPECT_EQ(byteOrderOf(big.data(), big.size(), magic), ByteOrder::Big);
  EXPECT_EQ(byteOrderOf(other.data(), other.size(), magic), ByteOrder::Neither);
  EXPECT_EQ(firstWordLittleEndian(other.data(), other.size()), 0x44332211u);
  // Fewer than four bytes: the missing ones read as zero, never past the data.
  EXPECT_EQ(firstWordLittleEndian(big.data(), 2), 0x0000415Au);
  EXPECT_EQ(firstWordLittleEndian(nullptr, 4), 0u);
  EXPECT_EQ(byteOrderOf(big.data(), 3, magic), ByteOrder::Neither);
}

}  // namespace
