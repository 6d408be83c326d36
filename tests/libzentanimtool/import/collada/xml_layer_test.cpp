// What the XML layer under the reader keeps from a document: local names,
// text split by comments and CDATA, single-byte encodings, and float arrays
// whose text is broken by elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/collada_builder.h"
#include "libzentanimtool/import/collada/xml_parse.h"

namespace {

using namespace ColladaTest;

std::string encodedAs(const std::string& encoding, const std::string& nodes) {
  std::string text = colladaText("", nodes);
  return text.replace(text.find("utf-8"), 5, encoding);
}

TEST(ColladaXml, TextAndNamesAsTheDocumentMeansThem) {
  struct Case {
    const char* name;
    std::string text;
    const char* nodeName;      // name of node N
    std::vector<float> values;  // of its translate "t"
  };
  const std::string translate = "<translate sid=\"t\">1 2 3</translate>";
  const std::vector<Case> cases = {
      {"comment and CDATA inside numbers",
       colladaText("", "<node id=\"N\" name=\"a\"><translate sid=\"t\">1 <!-- two -->2<![CDATA[5 3]]></translate></node>"),
       "a", {1, 25, 3}},
      {"character references", colladaText("", "<node id=\"N\" name=\"a&#x42;&lt;\">" + translate + "</node>"), "aB<",
       {1, 2, 3}},
      {"prefix bound to a namespace",
       "<c:COLLADA xmlns:c=\"http://www.collada.org/2005/11/COLLADASchema\"><c:library_visual_scenes>"
       "<c:visual_scene c:id=\"S\"><c:node id=\"N\" name=\"p\"><c:translate sid=\"t\">1 2 3</c:translate></c:node>"
       "</c:visual_scene></c:library_visual_scenes><c:scene><c:instance_visual_scene url=\"#S\"/></c:scene>"
       "</c:COLLADA>",
       "p", {1, 2, 3}},
      // 0xE9 is e-acute in both; 0x80 is the euro sign only in windows-1252.
      {"ISO-8859-1", encodedAs("ISO-8859-1", "<node id=\"N\" name=\"caf\xE9\">" + translate + "</node>"),
       "caf\xC3\xA9", {1, 2, 3}},
      {"windows-1252", encodedAs("windows-1252", "<node id=\"N\" name=\"\x80\xE9\">" + translate + "</node>"),
       "\xE2\x82\xAC\xC3\xA9", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Document document;
    ASSERT_TRUE(loadText(document, c.text)) << c.name << ": " << document.lastError();
    Node* node = findNode(document.sceneRoot(), c.nodeName);
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->id, "N") << c.name;
    ASSERT_EQ(node->transforms.size(), 1u) << c.name;
    EXPECT_EQ(node->transforms[0]->values, c.values) << c.name;
  }
}

TEST(ColladaXml, WellFormednessErrorsNameTheLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty", "", "line 1: Document is empty"},
      {"text before the root", "\n\nabc", "line 3: Start tag expected, '<' not found"},
      {"end tag of another element", "<COLLADA>\n<asset>\n</COLLADA>",
       "line 3: Opening and ending tag mismatch: asset line 2 and COLLADA"},
      {"file ends inside an element", "<COLLADA>\n<asset>", "line 2: Premature end of data in tag asset line 2"},
      {"second root", "<COLLADA/>\n<COLLADA/>", "line 2: Extra content at the end of the document"},
      {"undeclared entity", "<COLLADA>\n&nothing;</COLLADA>", "line 2: Entity 'nothing' not defined"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><COLLADA/>",
       "line 1: Unsupported encoding no-such-encoding"},
      {"entity declared on the third line",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [\n<!ENTITY a \"b\">\n]>\n<COLLADA/>",
       "line 3: the document declares an entity; entity declarations are not accepted"},
  };
  for (const Case& c : cases) {
    Document document;
    EXPECT_FALSE(loadText(document, c.text)) << c.name;
    EXPECT_NE(document.lastError().find(c.message), std::string::npos) << c.name << ": " << document.lastError();
  }
}

// Messages about an element point at the line where its start tag ends.
TEST(ColladaXml, ElementLineIsTheEndOfItsStartTag) {
  std::string text = colladaText("", "<node id=\"N\">\n<translate\nsid=\"t\"\n>1 x 3</translate></node>");
  Document document;
  ASSERT_FALSE(loadText(document, text));
  size_t line = 1;
  for (char c : text.substr(0, text.find(">1 x 3"))) line += c == '\n';
  std::string expected = "line " + std::to_string(line) + ": <translate sid='t'>: value 1 'x' is not a number";
  EXPECT_NE(document.lastError().find(expected), std::string::npos) << document.lastError();
}

// A float_array whose text is cut by a nested float_array cannot be read.
TEST(ColladaXml, FloatArrayInterruptedByAnotherArray) {
  std::string sources =
      "<source id=\"in\"><float_array id=\"in-array\" count=\"2\">0 <float_array id=\"x\">5</float_array>1"
      "</float_array><technique_common><accessor source=\"#in-array\" count=\"2\"/></technique_common></source>" +
      floatSource("out", {0, 1});
  std::string text =
      colladaText("<library_animations><animation>" + sources +
                      "<sampler id=\"S\"><input semantic=\"INPUT\" source=\"#in\"/>"
                      "<input semantic=\"OUTPUT\" source=\"#out\"/></sampler>"
                      "<channel source=\"#S\" target=\"N/t.X\"/></animation></library_animations>",
                  "<node id=\"N\"><translate sid=\"t\">0 0 0</translate></node>");
  Document document;
  ASSERT_FALSE(loadText(document, text));
  EXPECT_NE(document.lastError().find("<float_array id='in-array'>: its numbers are interrupted by an element"),
            std::string::npos)
      << document.lastError();
}

// Each element keeps the line of the end of its start tag, whether the
// document is small and read whole (its lines counted by the reader) or large
// and read in pieces (its lines counted by expat): line feeds, carriage
// returns and both, mixed, start tags over several lines, comments, CDATA,
// processing instructions and multi-byte characters before the elements.
TEST(ColladaXml, ElementLinesAreTheSameReadWholeOrInPieces) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- caf\xC3\xA9\n\n-->\n<COLLADA\n  version=\"1.4.1\">\n"
      "<asset><unit meter=\"1\"/></asset>\n\n<library_visual_scenes\n><visual_scene\n id=\"S\"\n>\n"
      "<?pi data\n?>\n<node id=\"A\"><![CDATA[\n\n]]><node\n\n id=\"B\"/>\xE2\x82\xAC\n<matrix>1 0 0 0\n0 1 0 0</matrix>"
      "</node></visual_scene>\n</library_visual_scenes>\n\n\n<scene/></COLLADA>\n";
  auto withBreaks = [&](const std::string& lineBreak) {
    std::string text;
    size_t lines = 0;
    for (char c : body) {
      if (c != '\n') {
        text += c;
        continue;
      }
      // "mixed" cycles through the three kinds of line break.
      text += lineBreak == "mixed" ? std::vector<std::string>{"\n", "\r\n", "\r"}[lines++ % 3] : lineBreak;
    }
    return text;
  };
  auto linesOf = [](const Zent::Collada::ParsedXml& xml) {
    std::vector<std::pair<std::string, long>> lines;
    for (const auto& element : xml.elements) lines.emplace_back(std::string(element.name), element.line);
    return lines;
  };
  for (const std::string lineBreak : {"\n", "\r\n", "\r", "mixed"}) {
    const std::string text = withBreaks(lineBreak);
    const std::string large = text + "<!--" + std::string(Zent::Collada::WHOLE_DOCUMENT_LIMIT, ' ') + "-->";
    const auto whole = linesOf(Zent::Collada::parseXmlMemory(text.data(), text.size(), "whole"));
    const auto inPieces = linesOf(Zent::Collada::parseXmlMemory(large.data(), large.size(), "in pieces"));
    ASSERT_EQ(whole.size(), 9u);
    EXPECT_EQ(whole, inPieces) << "line breaks " << (lineBreak == "mixed" ? lineBreak : std::to_string(lineBreak.size()));
    if (lineBreak == "\n") {
      // Counted by hand: the start tags of COLLADA, node A and node B end on lines 6, 15 and 19.
      EXPECT_EQ(whole[0], (std::pair<std::string, long>{"COLLADA", 6}));
      EXPECT_EQ(whole[5], (std::pair<std::string, long>{"node", 15}));
      EXPECT_EQ(whole[6], (std::pair<std::string, long>{"node", 19}));
    }
  }
}

}  // namespace

