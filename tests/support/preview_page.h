#pragma once
// Reading the data of the check's preview page back, as the page's script
// does: the JSON description and the base64 block of little-endian arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/browser.h"
#include "support/json_value.h"

namespace CheckTest {

struct PageData {
  std::string html;
  ColladaTest::JsonValue meta;
  std::vector<uint8_t> blob;

  // The text between the start tag of the script element with this id and
  // the next end tag.
  static std::string scriptText(const std::string& html, const std::string& id) {
    const std::string start = "<script id=\"" + id + "\"";
    size_t at = html.find(start);
    if (at == std::string::npos) return {};
    at = html.find('>', at) + 1;
    return html.substr(at, html.find("</script>", at) - at);
  }

  explicit PageData(std::string text) : html(std::move(text)) {
    meta = ColladaTest::parseJson(scriptText(html, "zentanim-data"));
    blob = ZentTest::base64Decode(scriptText(html, "zentanim-blob"));
  }

  // An array of the block as numbers; a reference outside the block fails.
  std::vector<double> numbers(const ColladaTest::JsonValue& ref) const {
    std::vector<double> out;
    if (ref.kind == ColladaTest::JsonValue::Kind::Null) return out;
    const std::string& type = ref["type"].text;
    const size_t width = type == "u8" ? 1 : 2;
    const size_t offset = static_cast<size_t>(ref["offset"].number), count = static_cast<size_t>(ref["count"].number);
    if (offset + count * width > blob.size()) {
      ADD_FAILURE() << "array outside the block";
      return out;
    }
    for (size_t i = 0; i < count; ++i) {
      uint32_t v = 0;
      for (size_t b = 0; b < width; ++b) v |= uint32_t{blob[offset + i * width + b]} << (8 * b);
      if (type == "i16") out.push_back(static_cast<int16_t>(v));
      else out.push_back(v);
    }
    return out;
  }

  // Source and compiled values of a quantized series (`components` per
  // item): source low + steps x step, compiled source + steps x delta step.
  void values(const ColladaTest::JsonValue& series, size_t components, std::vector<double>& source,
              std::vector<double>& compiled) const {
    const std::vector<double> steps = numbers(series["source"]);
    const std::vector<double> delta = numbers(series["delta"]);
    source.clear();
    compiled.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
      const size_t c = i % components;
      const double deltaStep = series["deltaStep"].kind == ColladaTest::JsonValue::Kind::Array
                                   ? series["deltaStep"][c].number
                                   : series["deltaStep"].number;
      const double s = series["low"][c].number + steps[i] * series["step"][c].number;
      source.push_back(s);
      compiled.push_back(s + (delta.empty() ? 0.0 : delta[i]) * deltaStep);
    }
  }

  // The frames set in a bit array (frame f at bit f % 8 of byte f / 8).
  std::vector<double> frames(const ColladaTest::JsonValue& ref) const {
    std::vector<double> out;
    const std::vector<double> bytes = numbers(ref);
    for (size_t f = 0; f < bytes.size() * 8; ++f)
      if ((static_cast<unsigned>(bytes[f / 8]) >> (f % 8)) & 1u) out.push_back(static_cast<double>(f));
    return out;
  }

  size_t jointNamed(const std::string& name) const {
    for (size_t j = 0; j < meta["joints"].items.size(); ++j)
      if (meta["joints"][j]["name"].text == name) return j;
    ADD_FAILURE() << "no joint " << name;
    return 0;
  }
};

}  // namespace CheckTest
