// Name hashes and the hash list of one compile.
#include <gtest/gtest.h>

#include "libzentanimtool/core/hash_list.h"
#include "support/test_support.h"

using namespace Zent::Tools;

namespace {

// The bit-by-bit form of the hash, as a reference for the table-driven one.
uint32_t bitwiseHash(const std::string& name) {
  uint32_t h = 0xFFFFFFFFu;
  for (unsigned char b : name) {
    h ^= b;
    for (int i = 0; i < 8; ++i) h = (h & 1u) ? (h >> 1) ^ 0xEDB88320u : h >> 1;
  }
  return h;
}

TEST(NameHash, IsTheComplementOfTheStandardCrc32) {
  EXPECT_EQ(nameHash("abc"), 0xCADBBE3Du);
  EXPECT_EQ(nameHash(""), 0xFFFFFFFFu);
  EXPECT_EQ(nameHash(static_cast<const char*>(nullptr)), 0xFFFFFFFFu);
  for (const std::string name : {"Hips", "L_UpperArm_jnt", "\xE9\xFF\x80 caf\xC3\xA9", "face.jaw_open"})
    EXPECT_EQ(nameHash(name), bitwiseHash(name)) << name;
}

TEST(HashName, RecordsEveryCallAndStopsAtAClash) {
  HashList hashes;
  ZentTest::CapturedMessages messages;
  EXPECT_EQ(hashes.hashName("plumless"), nameHash("plumless"));
  EXPECT_EQ(hashes.hashName(std::string("plumless")), nameHash("plumless"));
  EXPECT_EQ(messages.err(), "");
  ASSERT_EQ(hashes.entries().size(), 2u);
  EXPECT_EQ(hashes.entries()[1].name, "plumless");

  // "buckeroo" has the same hash as "plumless".
  ASSERT_EQ(nameHash("buckeroo"), nameHash("plumless"));
  try {
    hashes.hashName("buckeroo");
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_hashlist(58)");
  }
  EXPECT_EQ(messages.err(), "[ERROR] Hash Clash: \"buckeroo\" vs \"plumless\"\n");
  EXPECT_EQ(hashes.entries().size(), 2u);  // the clashing name is not recorded
}

TEST(HashName, ListsOfDifferentCompilesDoNotMeet) {
  // "buckeroo" clashes with "plumless" only within one list.
  HashList first;
  HashList second;
  first.hashName("plumless");
  EXPECT_EQ(second.hashName("buckeroo"), nameHash("plumless"));
  ASSERT_EQ(second.entries().size(), 1u);
  EXPECT_EQ(second.entries()[0].name, "buckeroo");
  ASSERT_EQ(first.entries().size(), 1u);
  EXPECT_EQ(first.entries()[0].name, "plumless");
}

}  // namespace
