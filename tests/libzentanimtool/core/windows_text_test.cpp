// The text that Windows start-up and file names go through, tested on every
// system: UTF-8 and UTF-16 both ways, and the C runtime's command-line rules
// (the cases of Microsoft's "Parsing C command-line arguments").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzentanimtool/core/utf16_text.h"
#include "libzentanimtool/core/windows_command_line.h"

namespace {

using Zent::Tools::splitWindowsCommandLine;
using Zent::Tools::utf16FromUtf8;
using Zent::Tools::utf8FromUtf16;

TEST(Utf16Text, ValidTextRoundTrips) {
  // ASCII, two-, three- and four-byte sequences: é, 日, and U+1F6B6 (a surrogate pair).
  const std::string text = "a \xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x9A\xB6";
  const std::u16string units = utf16FromUtf8(text);
  EXPECT_EQ(units, (std::u16string{u'a', u' ', 0x00E9, u' ', 0x65E5, u' ', 0xD83D, 0xDEB6}));
  EXPECT_EQ(utf8FromUtf16(units), text);
}

TEST(Utf16Text, UnpairedSurrogatesSurviveTheRoundTrip) {
  // Windows file names may hold them; each becomes its own three bytes.
  const std::u16string units{u'x', 0xD800, u'y', 0xDFFF};
  const std::string text = utf8FromUtf16(units);
  EXPECT_EQ(text, "x\xED\xA0\x80y\xED\xBF\xBF");
  EXPECT_EQ(utf16FromUtf8(text), units);
}

TEST(Utf16Text, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string text;
    std::u16string units;
  };
  const Case cases[] = {
      {"\xFF", {0xFFFD}},
      {"a\x80", {u'a', 0xFFFD}},
      {"\xC3", {0xFFFD}},                   // cut short
      {"\xC0\xAF", {0xFFFD}},               // overlong "/"
      {"\xE6\x97", {0xFFFD}},               // cut short
      {"\xF4\x90\x80\x80", {0xFFFD}},       // beyond U+10FFFF
      {"\xE6\x97z", {0xFFFD, u'z'}},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16FromUtf8(c.text), c.units) << c.text;
}

TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> arguments;
  };
  const Case cases[] = {
      {u"prog \"a b c\" d e", {u"prog", u"a b c", u"d", u"e"}},
      {u"prog \"ab\\\"c\" \"\\\\\" d", {u"prog", u"ab\"c", u"\\", u"d"}},
      {u"prog a\\\\\\b d\"e f\"g h", {u"prog", u"a\\\\\\b", u"de fg", u"h"}},
      {u"prog a\\\\\\\"b c d", {u"prog", u"a\\\"b", u"c", u"d"}},
      {u"prog a\\\\\\\\\"b c\" d e", {u"prog", u"a\\\\b c", u"d", u"e"}},
      {u"prog a\"b\"\" c d", {u"prog", u"ab\" c d"}},
      {u"\"C:\\Program Files\\zent\\zentanimcompiler64.exe\" -pc", {u"C:\\Program Files\\zent\\zentanimcompiler64.exe", u"-pc"}},
      {u"C:\\tools\\prog.exe   \t -skel  \"\"  x", {u"C:\\tools\\prog.exe", u"-skel", u"", u"x"}},
      {u"prog", {u"prog"}},
      {u"prog ", {u"prog"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWindowsCommandLine(c.line), c.arguments);
}

}  // namespace
