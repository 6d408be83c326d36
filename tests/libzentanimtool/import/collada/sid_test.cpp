// Sids in target addresses: which element a sid names when it repeats at
// several depths and in several subtrees, in a document and against a plain
// breadth-first search on generated trees.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "support/collada_builder.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "support/test_support.h"
#include "libzentanimtool/import/collada/sid_index.h"
#include "libzentanimtool/import/collada/xml_access.h"
#include "libzentanimtool/import/collada/xml_parse.h"

namespace {

using namespace ColladaTest;
using Zent::Collada::XmlElement;

// "node/transform sid" -> value index -> the first key's value of its curve.
using AnimatedValues = std::map<std::string, std::map<size_t, float>>;

void collectAnimatedValues(const Node* node, AnimatedValues& result) {
  for (const auto& transform : node->transforms) {
    if (!transform->animated) continue;
    for (size_t i = 0; i < transform->animated->valueCount(); ++i) {
      const auto* curve = transform->animated->curve(i);
      if (curve != nullptr) result[node->name + "/" + transform->sid][i] = curve->values[0];
    }
  }
  for (const Node* child : node->children) collectAnimatedValues(child, result);
}

TEST(ColladaSids, RepeatedSidsNameTheShallowestFirstElement) {
  Document document;
  ASSERT_TRUE(Zent::Collada::loadColladaDocument(ZentTest::fixture("collada/sid_layout.dae"), document)) << document.lastError();
  AnimatedValues actual;
  collectAnimatedValues(document.sceneRoot(), actual);
  // Worked out by hand from the layout (see the fixture's comment); channels
  // 4 and 8 reach nothing that can be animated.
  const AnimatedValues expected = {
      {"Root/t", {{0, 1.0f}}},
      {"D/u", {{0, 2.0f}}},
      {"A/t", {{1, 3.0f}}},
      {"B/u", {{2, 5.0f}}},
      {"C/w", {{0, 6.0f}, {1, 7.0f}}},
      {"C/z", {{0, 9.0f}}},
      {"A/s", {{0, 10.0f}}},
  };
  EXPECT_EQ(actual, expected);
}

// The element a breadth-first search below `scope` meets first with this sid.
const XmlElement* breadthFirst(const XmlElement* scope, const std::string& sid) {
  std::deque<const XmlElement*> queue;
  for (const XmlElement* child = scope->firstChild; child != nullptr; child = child->nextSibling) {
    queue.push_back(child);
  }
  while (!queue.empty()) {
    const XmlElement* element = queue.front();
    queue.pop_front();
    if (Zent::Collada::attribute(element, "sid") == sid) return element;
    for (const XmlElement* child = element->firstChild; child != nullptr; child = child->nextSibling) {
      queue.push_back(child);
    }
  }
  return nullptr;
}

// A tree of `count` elements in which sids a, b, c repeat at every depth:
// element k nests in the element chosen by a small linear congruential
// sequence among those still open, so runs of siblings, long chains and
// wide levels all occur.
std::string generatedTree(unsigned seed, size_t count) {
  std::string text = "<r id=\"top\">";
  size_t open = 0;
  unsigned state = seed;
  for (size_t k = 0; k < count; ++k) {
    state = state * 1103515245u + 12345u;
    unsigned pick = (state >> 16) % 8;
    // Close some open elements first (fewer when the tree is shallow).
    for (unsigned close = pick % 3; close > 0 && open > 0; --close, --open) text += "</e>";
    text += "<e id=\"e" + std::to_string(k) + "\"";
    if (pick != 7) text += std::string(" sid=\"") + "abc"[pick % 3] + "\"";
    text += ">";
    ++open;
  }
  for (; open > 0; --open) text += "</e>";
  return text + "</r>";
}

TEST(ColladaSids, IndexFindsWhatABreadthFirstSearchFinds) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    std::string text = generatedTree(seed, 400);
    Zent::Collada::ParsedXml xml = Zent::Collada::parseXmlMemory(text.data(), text.size(), "tree");
    Zent::Collada::SidIndex index(xml.root());
    size_t found = 0;
    size_t notFirstInDocument = 0;  // found elements that a depth-first search would not give
    for (const XmlElement& scope : xml.elements) {
      for (const char* sid : {"a", "b", "c", "d"}) {
        const XmlElement* expected = breadthFirst(&scope, sid);
        ASSERT_EQ(index.find(&scope, sid), expected)
            << "seed " << seed << ", scope " << Zent::Collada::describe(&scope) << ", sid " << sid;
        if (expected == nullptr) continue;
        ++found;
        const XmlElement* firstInDocument = nullptr;
        Zent::Collada::walkElements(&scope, [&](const XmlElement* element) {
          if (firstInDocument == nullptr && Zent::Collada::attribute(element, "sid") == sid) firstInDocument = element;
          return true;
        });
        notFirstInDocument += firstInDocument != expected;
      }
    }
    // The trees must hold the cases that tell the two searches apart.
    EXPECT_GT(found, xml.elements.size() / 2) << "seed " << seed;
    EXPECT_GT(notFirstInDocument, 20u) << "seed " << seed;
  }
}

}  // namespace
