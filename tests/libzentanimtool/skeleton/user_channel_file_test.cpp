// The user-channel definition file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/skeleton/user_channel_file.h"
#include "support/test_support.h"

using namespace Zent::Tools;

namespace {

struct LineCase {
  const char* name;
  const char* line;
  const char* node;     // expected names, or nullptr when the line is refused
  const char* channel;
  int component;
  int flags;
  const char* identifier;
  const char* message;
};

class UserChannelLine : public testing::TestWithParam<LineCase> {};

TEST_P(UserChannelLine, ParsesOrRefuses) {
  const LineCase& c = GetParam();
  ZentTest::TempDir dir;
  const std::string path = dir.file("channels.txt");
  ZentTest::writeText(path, std::string(c.line) + "\n");
  HashList hashes;
  ZentTest::CapturedMessages messages;
  if (c.node) {
    const std::vector<UserChannel> channels = parseUserChannelFile(path, hashes);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].nodeNameHash, nameHash(c.node));
    EXPECT_EQ(channels[0].channelNameHash, nameHash(c.channel));
    EXPECT_EQ(channels[0].component, c.component);
    EXPECT_EQ(channels[0].flags, c.flags);
    EXPECT_EQ(messages.err(), "");
  } else {
    try {
      parseUserChannelFile(path, hashes);
      FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.identifier);
    }
    EXPECT_EQ(messages.err(), c.message);
  }
}

constexpr const char* kDefinition = "libzentanimtool_skeleton(455)";
constexpr const char* kComponent = "libzentanimtool_skeleton(474)";
constexpr const char* kFlag = "libzentanimtool_skeleton(492)";

INSTANTIATE_TEST_SUITE_P(
    Lines, UserChannelLine,
    testing::Values(
        LineCase{"Plain", "node.chan", "node", "chan", 0, 0, nullptr, nullptr},
        LineCase{"ComponentAndBothFlags", "node.chan.w[clamp01,minmax]", "node", "chan", 3, 3, nullptr, nullptr},
        LineCase{"ComponentZ", "face.jaw_open.z", "face", "jaw_open", 2, 0, nullptr, nullptr},
        LineCase{"MinmaxOnly", "face.smile[minmax]", "face", "smile", 0, 2, nullptr, nullptr},
        LineCase{"BlanksAroundParts", "node . chan", "node", "chan", 0, 0, nullptr, nullptr},
        LineCase{"TabsStay", "node.\tchan", "node", "\tchan", 0, 0, nullptr, nullptr},
        LineCase{"CommaSeparates", "node,chan", "node", "chan", 0, 0, nullptr, nullptr},
        LineCase{"TrailingDelimiterDropsNothing", "node.chan.", "node", "chan", 0, 0, nullptr, nullptr},
        LineCase{"NodeAlone", "node", nullptr, nullptr, 0, 0, kDefinition,
                 "Error parsing user channels: invalid user channel definition 'node'\n"},
        LineCase{"FourParts", "a.b.c.d", nullptr, nullptr, 0, 0, kDefinition,
                 "Error parsing user channels: invalid user channel definition 'a.b.c.d'\n"},
        LineCase{"BlanksOnly", "   ", nullptr, nullptr, 0, 0, kDefinition,
                 "Error parsing user channels: invalid user channel definition '   '\n"},
        LineCase{"EmptyMiddlePart", "a..b", nullptr, nullptr, 0, 0, kComponent,
                 "Error parsing user channels: invalid component 'b'\n"},
        LineCase{"UpperCaseComponent", "node.chan.X", nullptr, nullptr, 0, 0, kComponent,
                 "Error parsing user channels: invalid component 'X'\n"},
        LineCase{"EmptyFlagList", "node.chan[]", nullptr, nullptr, 0, 0, kFlag,
                 "Error parsing user channels: invalid flag ''\n"},
        LineCase{"EmptyLastFlag", "node.chan[clamp01,]", nullptr, nullptr, 0, 0, kFlag,
                 "Error parsing user channels: invalid flag ''\n"},
        LineCase{"TextAfterBracket", "node.chan[clamp01]x", nullptr, nullptr, 0, 0, kFlag,
                 "Error parsing user channels: invalid flag 'x'\n"},
        LineCase{"FlagsAreCaseSensitive", "node.chan[Clamp01]", nullptr, nullptr, 0, 0, kFlag,
                 "Error parsing user channels: invalid flag 'Clamp01'\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

std::vector<UserChannel> parseText(const std::string& text, HashList& hashes) {
  ZentTest::TempDir dir;
  const std::string path = dir.file("channels.txt");
  ZentTest::writeText(path, text);
  return parseUserChannelFile(path, hashes);
}

std::vector<UserChannel> parseText(const std::string& text) {
  HashList hashes;
  return parseText(text, hashes);
}

TEST(UserChannelFile, KeepsLineOrderAndSkipsEmptyLines) {
  const std::vector<UserChannel> channels = parseText("\n\r\nhead.blink\r\n\nface.jaw.y[clamp01]\n\nface.smile");
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].nodeNameHash, nameHash("head"));
  EXPECT_EQ(channels[0].channelNameHash, nameHash("blink"));  // the carriage return is not part of the name
  EXPECT_EQ(channels[1].component, 1);
  EXPECT_EQ(channels[1].flags, USER_CHANNEL_FLAG_CLAMP01);
  EXPECT_EQ(channels[2].channelNameHash, nameHash("smile"));  // last line without a line feed
}

// Notepad starts a UTF-8 file with a byte order mark; it is not part of the
// first node name. Only the file's first three bytes are such a mark: the
// same bytes later in a line stay part of the name.
TEST(UserChannelFile, ByteOrderMarkIsNotPartOfTheFirstName) {
  const std::vector<UserChannel> marked = parseText("\xEF\xBB\xBFhead.blink\r\nface.smile\r\n");
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].nodeNameHash, nameHash("head"));
  EXPECT_EQ(marked[0].channelNameHash, nameHash("blink"));
  EXPECT_EQ(marked[1].nodeNameHash, nameHash("face"));

  const std::vector<UserChannel> inside = parseText("head.blink\n\xEF\xBB\xBF" "face.smile\n");
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[1].nodeNameHash, nameHash("\xEF\xBB\xBF" "face"));

  // A mark alone is an empty file.
  EXPECT_TRUE(parseText("\xEF\xBB\xBF").empty());
  EXPECT_TRUE(parseText("\xEF\xBB\xBF\r\n").empty());
}

TEST(UserChannelFile, OnlyEmptyLinesGiveNoChannels) {
  EXPECT_TRUE(parseText("").empty());
  EXPECT_TRUE(parseText("\n\n\r\n").empty());
}

TEST(UserChannelFile, RecordsBothNamesInTheHashList) {
  HashList hashes;
  parseText("hashlist_node.hashlist_channel\n", hashes);
  ASSERT_EQ(hashes.entries().size(), 2u);
  EXPECT_EQ(hashes.entries()[0].name, "hashlist_node");
  EXPECT_EQ(hashes.entries()[1].name, "hashlist_channel");
}

TEST(UserChannelFile, MissingFileIsReported) {
  ZentTest::TempDir dir;
  const std::string path = dir.file("missing.txt");
  HashList hashes;
  ZentTest::CapturedMessages messages;
  try {
    parseUserChannelFile(path, hashes);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libzentanimtool_skeleton(402)");
  }
  EXPECT_EQ(messages.err(), path + ": " + std::generic_category().message(ENOENT) +
                                "\nError loading user channels text file: '" + path + "'\n");
}

}  // namespace
