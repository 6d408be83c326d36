// Custom data tables and the joint-names entry.
#include <gtest/gtest.h>

#include <string>

#include "libzentanimtool/core/file_writer.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/skeleton/custom_data.h"
#include "skeleton_test_helpers.h"

using namespace Zent::Tools;
using SkeletonTest::get32;

namespace {

// The table written at T = 16 after sixteen bytes of other data.
std::vector<uint8_t> writeTableAt16(const CustomDataTable& table, bool bigEndian, HashList& hashes) {
  FileWriter writer(bigEndian);
  writer.align(16);
  for (int i = 0; i < 16; ++i) writer.write8(0xEE);
  writeCustomDataTable(writer, table, hashes);
  writer.resolveOffsets();
  return writer.bytes();
}

std::vector<uint8_t> writeTableAt16(const CustomDataTable& table, bool bigEndian) {
  HashList hashes;
  return writeTableAt16(table, bigEndian, hashes);
}

TEST(CustomData, JointNamesTableMatchesTheDocumentedLayout) {
  CustomDataJointNames names({"root", "spine"});
  CustomDataTable table;
  table.entries.push_back(&names);
  HashList hashes;
  const std::vector<uint8_t> file = writeTableAt16(table, false, hashes);
  ASSERT_EQ(hashes.entries().size(), 1u);
  EXPECT_EQ(hashes.entries()[0].name, "JointNames");

  const size_t t = 16;
  ASSERT_EQ(file.size(), t + 48);
  EXPECT_EQ(get32(file, t), 1u);
  EXPECT_EQ(get32(file, t + 4), 12u);
  EXPECT_EQ(get32(file, t + 8), 12u);
  EXPECT_EQ(get32(file, t + 12), 12u);
  EXPECT_EQ(get32(file, t + 16), nameHash("JointNames"));
  EXPECT_EQ(get32(file, t + 20), 20u);
  EXPECT_EQ(get32(file, t + 24), 4u);
  EXPECT_EQ(get32(file, t + 28), 8u);
  EXPECT_EQ(get32(file, t + 32), 9u);
  EXPECT_EQ(std::string(file.begin() + t + 36, file.end()), std::string("root\0spine\0\0", 12));
}

TEST(CustomData, BigEndianTableReversesEveryNumber) {
  CustomDataJointNames names({"root", "spine"});
  CustomDataTable table;
  table.entries.push_back(&names);
  const std::vector<uint8_t> little = writeTableAt16(table, false);
  const std::vector<uint8_t> big = writeTableAt16(table, true);
  ASSERT_EQ(little.size(), big.size());
  for (size_t p = 16; p < 16 + 36; p += 4) EXPECT_EQ(get32(little, p), get32(big, p, true)) << p;
  EXPECT_EQ(std::vector<uint8_t>(little.begin() + 52, little.end()), std::vector<uint8_t>(big.begin() + 52, big.end()));
}

TEST(CustomData, EmptyTablePointsAllArraysAtItsEnd) {
  const std::vector<uint8_t> file = writeTableAt16(CustomDataTable{}, false);
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(get32(file, 16), 0u);
  EXPECT_EQ(get32(file, 20), 12u);
  EXPECT_EQ(get32(file, 24), 8u);
  EXPECT_EQ(get32(file, 28), 4u);
}

TEST(CustomData, NestedTableIsAlignedTo16AndSizedWithItsPadding) {
  CustomDataJointNames names({"a"});
  CustomDataTable inner;
  inner.entries.push_back(&names);
  CustomDataTable outer;
  outer.entries.push_back(&inner);
  HashList hashes;
  const std::vector<uint8_t> file = writeTableAt16(outer, false, hashes);
  ASSERT_EQ(hashes.entries().size(), 2u);
  EXPECT_EQ(hashes.entries()[0].name, "ZentAnimCustomDataTable");
  EXPECT_EQ(hashes.entries()[1].name, "JointNames");
  // Outer header 16 + 12 bytes ends at 44; the inner table starts at 48.
  EXPECT_EQ(get32(file, 16 + 16), nameHash("ZentAnimCustomDataTable"));
  EXPECT_EQ(16 + 24 + get32(file, 16 + 24), 48u);
  // Inner: 28 bytes of table, 4 of offset, "a\0" padded to 4: 36, padded to 48.
  EXPECT_EQ(get32(file, 16 + 20), 48u);
  EXPECT_EQ(get32(file, 48), 1u);
  EXPECT_EQ(file.size(), 96u);
}

}  // namespace
