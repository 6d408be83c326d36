#include "support/collada_builder.h"

#include <cstdio>
#include <sstream>

#include "support/test_support.h"
#include "libzentanimtool/import/collada/collada_reader.h"

namespace ColladaTest {
namespace {

std::string join(const std::vector<float>& values) {
  std::ostringstream text;
  text.precision(9);
  for (size_t i = 0; i < values.size(); ++i) text << (i ? " " : "") << values[i];
  return text.str();
}

}  // namespace

std::string colladaText(const std::string& libraries, const std::string& sceneNodes) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n" +
         libraries +
         "\n<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">\n" + sceneNodes +
         "\n</visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
}

std::string floatSourceText(const std::string& id, const std::string& numbers, size_t count, size_t stride) {
  return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(count) + "\">" +
         numbers + "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
         std::to_string(stride ? count / stride : 0) + "\" stride=\"" + std::to_string(stride) +
         "\"><param type=\"float\"/></accessor></technique_common></source>\n";
}

std::string floatSource(const std::string& id, const std::vector<float>& values, size_t stride) {
  return floatSourceText(id, join(values), values.size(), stride);
}

std::string nameSource(const std::string& id, const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? " " : "") + names[i];
  return "<source id=\"" + id + "\"><Name_array id=\"" + id + "-array\" count=\"" + std::to_string(names.size()) +
         "\">" + text + "</Name_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
         std::to_string(names.size()) + "\" stride=\"1\"><param type=\"name\"/></accessor></technique_common></source>\n";
}

std::string animation(const std::string& id, const std::string& target, const SamplerKeys& sampler) {
  std::string text = "<animation id=\"" + id + "\">\n" + floatSource(id + "-input", sampler.times) +
                     floatSource(id + "-output", sampler.values, sampler.stride);
  std::string inputs = "<input semantic=\"INPUT\" source=\"#" + id + "-input\"/><input semantic=\"OUTPUT\" source=\"#" +
                       id + "-output\"/>";
  if (!sampler.interpolations.empty()) {
    text += nameSource(id + "-interpolation", sampler.interpolations);
    inputs += "<input semantic=\"INTERPOLATION\" source=\"#" + id + "-interpolation\"/>";
  }
  if (sampler.tangentStride != 0) {
    text += floatSource(id + "-intangent", sampler.inTangents, sampler.tangentStride);
    text += floatSource(id + "-outtangent", sampler.outTangents, sampler.tangentStride);
    inputs += "<input semantic=\"IN_TANGENT\" source=\"#" + id + "-intangent\"/><input semantic=\"OUT_TANGENT\" source=\"#" +
              id + "-outtangent\"/>";
  }
  return text + "<sampler id=\"" + id + "-sampler\">" + inputs + "</sampler>\n<channel source=\"#" + id +
         "-sampler\" target=\"" + target + "\"/>\n</animation>\n";
}

bool loadText(Document& document, const std::string& text) {
  ZentTest::TempDir directory;
  std::string path = directory.file("document.dae");
  ZentTest::writeText(path, text);
  return Zent::Collada::loadColladaDocument(path, document);
}

Node* findNode(Node* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  if (root->name == name) return root;
  for (Node* child : root->children) {
    if (Node* found = findNode(child, name)) return found;
  }
  return nullptr;
}

Transform* findTransform(Node* node, const std::string& sid) {
  if (node == nullptr) return nullptr;
  for (auto& transform : node->transforms) {
    if (transform->sid == sid) return transform.get();
  }
  return nullptr;
}

}  // namespace ColladaTest
