// docs/binary-formats.md and the layout the writers and readers follow
// (libzentanimtool/core/binary_layout.h) describe the same files: the header
// tables list the same fields at the same offsets with the same types, the
// section tables the same sections in the same order and alignment.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "libzentanimtool/core/binary_layout.h"
#include "support/test_support.h"

namespace {

using namespace Zent::Tools;

using Row = std::vector<std::string>;

// Only spaces count as padding here, not tabs. A cell of nothing but spaces makes
// find_first_not_of return npos, and that case must give an empty string, because substr throws
// for a start beyond the end of the text.
std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string formatDescription() {
  return ZentTest::readText(std::string(ZENT_EXAMPLES_DIR) + "/../docs/binary-formats.md");
}

// The body rows of the first table after `heading`, which must follow `part`
// (the format's own heading); cells trimmed.
std::vector<Row> tableAfter(const std::string& doc, const std::string& part, const std::string& heading) {
  // The newlines on both sides make this match a whole line, so "### Header" is not found inside a
  // longer heading or in running text. The same heading can occur under both formats, which is why
  // the second search starts at the position of the part and not at the top.
  const size_t partAt = doc.find("\n" + part + "\n");
  if (partAt == std::string::npos) throw std::runtime_error("no heading " + part);
  const size_t headingAt = doc.find("\n" + heading + "\n", partAt);
  if (headingAt == std::string::npos) throw std::runtime_error("no heading " + heading + " after " + part);
  // The search for a table runs on to the end of the document, so the heading must have its own
  // table before another one begins.
  size_t lineStart = doc.find("\n|", headingAt);
  if (lineStart == std::string::npos) throw std::runtime_error("no table after " + heading);
  std::vector<Row> rows;
  // The increment steps from the newline onto the bar. The table ends at the first line that does
  // not open with a bar, or at the end of the text when the last row has no newline.
  for (++lineStart; lineStart < doc.size() && doc[lineStart] == '|';) {
    const size_t lineEnd = doc.find('\n', lineStart);
    const std::string line = doc.substr(lineStart, lineEnd - lineStart);
    Row cells;
    // Starting at 1 skips the opening bar, and each further bar closes one cell, so "| 0 | u32 |"
    // gives "0" and "u32". Text after the last bar is dropped.
    for (size_t cell = 1, bar; (bar = line.find('|', cell)) != std::string::npos; cell = bar + 1)
      cells.push_back(trim(line.substr(cell, bar - cell)));
    rows.push_back(cells);
    if (lineEnd == std::string::npos) break;
    lineStart = lineEnd + 1;
  }
  // Column names, rule and at least one body row are required. This keeps begin() + 2 in range and
  // lets callers count on a first row.
  if (rows.size() < 3) throw std::runtime_error("table after " + heading + " has no rows");
  return std::vector<Row>(rows.begin() + 2, rows.end());  // past the column names and the rule
}

const char* typeName(FieldType type) {
  switch (type) {
    case FieldType::U16:
      return "u16";
    case FieldType::U32:
      return "u32";
    case FieldType::I32:
      return "i32";
    case FieldType::F32:
      return "f32";
  }
  // Reached only for a value outside the four enumerators; "?" then fails the comparison with the
  // documented type.
  return "?";
}

template <size_t N>
void expectHeaderTable(const std::vector<Row>& rows, const std::array<HeaderField, N>& fields, uint32_t magic) {
  // The sizes must agree before the loop, which uses one index for both lists. A failed ASSERT
  // leaves only this helper, so the calling test still runs its remaining checks.
  ASSERT_EQ(rows.size(), fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE("documented row " + std::to_string(i) + ": " + rows[i].at(0) + " " + rows[i].at(1));
    EXPECT_EQ(std::stoul(rows[i].at(0)), fields[i].offset);
    EXPECT_EQ(rows[i].at(1), typeName(fields[i].type));
  }
  // The first field holds the magic, documented as a hexadecimal number.
  const std::string& content = rows.at(0).at(2);
  // Adding 6 skips "magic " and lands on "0x"; the ten characters taken are that prefix and eight
  // hexadecimal digits, which stoul accepts in base 16.
  const size_t at = content.find("magic 0x");
  ASSERT_NE(at, std::string::npos) << content;
  EXPECT_EQ(std::stoul(content.substr(at + 6, 10), nullptr, 16), magic);
}

// A documented alignment: a number (its leading digits), "none" (1), "at N"
// (directly after the header, which ends at N) or "as <other section>".
uint32_t documentedAlignment(const std::string& cell, const std::vector<Row>& rows, uint32_t headerSize) {
  if (cell == "none") return 1;
  if (cell.rfind("at ", 0) == 0) {
    EXPECT_EQ(std::stoul(cell.substr(3)), headerSize) << cell;
    return headerSize;
  }
  if (cell.rfind("as ", 0) == 0) {
    // The reference goes to the first row whose name contains the given text, and that row's cell
    // is resolved by the same rules. References must not form a cycle, since the recursion ends
    // only at a cell of another form.
    for (const Row& row : rows)
      if (row.at(0).find(cell.substr(3)) != std::string::npos) return documentedAlignment(row.at(1), rows, headerSize);
    throw std::runtime_error("alignment refers to no section: " + cell);
  }
  // A cell such as "16 (at N)" states both things: N is checked against the header size, and the
  // leading 16 is what gets returned, as stoul stops at the first character that is not a digit.
  const size_t placed = cell.find("(at ");
  if (placed != std::string::npos) {
    EXPECT_EQ(std::stoul(cell.substr(placed + 4)), headerSize) << cell;
  }
  return static_cast<uint32_t>(std::stoul(cell));
}

template <size_t N>
void expectSectionTable(const std::vector<Row>& rows, const std::array<SectionLayout, N>& sections,
                        uint32_t headerSize) {
  ASSERT_EQ(rows.size(), sections.size());
  const std::string optional = " (optional)";
  for (size_t i = 0; i < sections.size(); ++i) {
    std::string name = rows[i].at(0);
    SCOPED_TRACE("documented section " + name);
    // The length test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix. The suffix is then cut off, so that the bare name can be compared
    // with the layout's.
    const bool documentedOptional = name.size() > optional.size() &&
                                    name.compare(name.size() - optional.size(), optional.size(), optional) == 0;
    if (documentedOptional) name.resize(name.size() - optional.size());
    EXPECT_EQ(name, sections[i].name);
    EXPECT_EQ(documentedOptional, sections[i].optional);
    const uint32_t alignment = documentedAlignment(rows[i].at(1), rows, headerSize);
    // A section placed right after the header needs only to start on its own alignment.
    if (alignment == headerSize) {
      EXPECT_EQ(headerSize % sections[i].alignment, 0u);
    } else {
      EXPECT_EQ(alignment, sections[i].alignment);
    }
  }
}

TEST(BinaryLayoutDoc, SkeletonHeaderTableIsTheLayout) {
  const std::string doc = formatDescription();
  expectHeaderTable(tableAfter(doc, "## Binary skeleton", "### Header"), SkeletonLayout::HEADER_FIELDS,
                    SKELETON_MAGIC);
  EXPECT_NE(doc.find("A " + std::to_string(SkeletonLayout::HEADER_SIZE) + "-byte header"), std::string::npos);
}

TEST(BinaryLayoutDoc, SkeletonSectionTableIsTheLayout) {
  expectSectionTable(tableAfter(formatDescription(), "## Binary skeleton", "### Sections, in file order"),
                     SkeletonLayout::SECTIONS, SkeletonLayout::HEADER_SIZE);
}

TEST(BinaryLayoutDoc, AnimationHeaderTableIsTheLayout) {
  const std::string doc = formatDescription();
  const std::vector<Row> rows = tableAfter(doc, "## Binary animation", "### Header");
  expectHeaderTable(rows, AnimationLayout::HEADER_FIELDS, ANIMATION_MAGIC);
  EXPECT_NE(doc.find("a " + std::to_string(AnimationLayout::HEADER_SIZE) + "-byte header"), std::string::npos);

  // The compression flags: bit k marks bit-packed kind k, one more bit raw rotations.
  std::string flags;
  // If no row has the offset of the flags field, the string stays empty and the ASSERT below stops
  // the test.
  for (const Row& row : rows)
    if (std::stoul(row.at(0)) == AnimationLayout::COMPRESSION_FLAGS.offset) flags = row.at(2);
  ASSERT_NE(flags.find("compression flags"), std::string::npos) << flags;
  const char* const packed[4] = {"rotations", "translations", "scales", "user values"};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_NE(flags.find("bit " + std::to_string(k) + " " + packed[k] + " bit-packed"), std::string::npos) << flags;
    EXPECT_NE(AnimationLayout::FLAG_BITPACKED_KINDS & (1u << k), 0u);
  }
  // Turns the mask into a bit number, for example 16 into 4. The mask must have exactly one bit
  // set, because the loop ends only when the shifted 1 equals it.
  uint32_t rawBit = 0;
  while ((1u << rawBit) != AnimationLayout::FLAG_ROTATIONS_UNCOMPRESSED) ++rawBit;
  EXPECT_NE(flags.find("bit " + std::to_string(rawBit) + " rotations uncompressed"), std::string::npos) << flags;
}

TEST(BinaryLayoutDoc, AnimationSectionTableIsTheLayout) {
  expectSectionTable(tableAfter(formatDescription(), "## Binary animation", "### Sections, in file order"),
                     AnimationLayout::SECTIONS, AnimationLayout::HEADER_SIZE);
}

TEST(BinaryLayoutDoc, FrameSetBlockOpensWithItsSizes) {
  // The second argument is an ordinary line of text, not a heading; tableAfter accepts it because
  // it only looks for a complete line.
  const std::vector<Row> rows = tableAfter(formatDescription(), "### Frame sets", "A frame-set block (all positions from its start):");
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(0), "sizes");
  EXPECT_EQ(rows[0].at(1).rfind("eight u32 at +0", 0), 0u) << rows[0].at(1);
  EXPECT_EQ(AnimationLayout::FRAME_SET_PART_COUNT, 8u);
  EXPECT_EQ(rows[1].at(0), "initial rotations");
  // Calling rfind with position 0 tests for a prefix. Eight u32 sizes fill 32 bytes, so the
  // initial rotations should be documented as starting directly behind them.
  EXPECT_EQ(rows[1].at(1).rfind("at +" + std::to_string(AnimationLayout::FRAME_SET_SIZES_BYTES) + ":", 0), 0u)
      << rows[1].at(1);
}

}  // namespace
