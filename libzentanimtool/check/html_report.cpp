// The preview page: one HTML file that plays the source and the compiled
// clip. The page itself (markup, style and script, in check/preview/) is
// built into the library; this adds the clip's data to it: a small JSON
// description and one base64 block of quantized arrays.
//
// Quantization: model-space positions and the local channel values of the
// source are stored as 16-bit steps of their range (65535: not finite);
// the compiled clip's values as signed 16-bit steps of their largest
// difference from the stored source value (-32768: not finite), so that
// the difference, which is what the page is about, keeps its precision
// however far the joints travel. Errors per joint and frame are 16-bit steps
// of the largest finite error. The frames where the clip keeps keys are bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "libzentanimtool/check/preview/preview_page.h"
#include "libzentanimtool/check/preview_poses.h"
#include "libzentanimtool/check/report.h"

namespace Zent::Check {
namespace {

constexpr uint16_t U16_NOT_FINITE = 65535;
constexpr double U16_STEPS = 65534.0;
constexpr int16_t I16_NOT_FINITE = -32768;
constexpr double I16_STEPS = 32767.0;
constexpr std::string_view DATA_MARKER = "<!-- zentanim:data -->";

// A JSON string. Text that is not valid UTF-8 gets U+FFFD for each bad
// byte, so that the page stays valid UTF-8; '<', '>' and '&' are escaped so
// that no name can end the script element that holds the data.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"') {
        out += "\\\"";
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Length of the sequence and the smallest code point it may hold.
    size_t length = 0;
    uint32_t code = 0;
    uint32_t smallest = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
      smallest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
      smallest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
      smallest = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  return out + "\"";
}

std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

template <class Values>
std::string numberList(const Values& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += number(values[i]);
  }
  return out + "]";
}

std::string errorAt(const ErrorAt& at) {
  return "{\"max\":" + number(at.max) + ",\"frame\":" + std::to_string(at.frame) +
         ",\"time\":" + number(static_cast<double>(at.time)) + "}";
}

// A round upper bound: 1, 2 or 5 times a power of ten (the scales of the
// SVG picture).
double niceCeiling(double value) {
  if (!(value > 0.0) || !std::isfinite(value)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (value <= step * power) return step * power;
  return 10.0 * power;
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// The binary arrays of the page, each starting at a multiple of four bytes.
// Types: u8, u16, i16 (little-endian).
class Blob {
 public:
  template <class T>
  std::string add(const std::vector<T>& values, const char* type) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    const size_t offset = bytes_.size();
    bytes_.resize(offset + values.size() * sizeof(T));
    // The page reads the arrays in the byte order of the machine that opens
    // it, which is little-endian wherever a browser runs.
    for (size_t i = 0; i < values.size(); ++i) {
      uint64_t value = static_cast<uint64_t>(values[i]);
      for (size_t b = 0; b < sizeof(T); ++b) bytes_[offset + i * sizeof(T) + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return std::string("{\"type\":\"") + type + "\",\"offset\":" + std::to_string(offset) +
           ",\"count\":" + std::to_string(values.size()) + "}";
  }
  std::string base64() const {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes_.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes_.size(); i += 3) {
      const size_t left = bytes_.size() - i;
      const uint32_t chunk = (uint32_t{bytes_[i]} << 16) | (left > 1 ? uint32_t{bytes_[i + 1]} << 8 : 0) |
                             (left > 2 ? uint32_t{bytes_[i + 2]} : 0);
      out += alphabet[(chunk >> 18) & 63];
      out += alphabet[(chunk >> 12) & 63];
      out += left > 1 ? alphabet[(chunk >> 6) & 63] : '=';
      out += left > 2 ? alphabet[chunk & 63] : '=';
    }
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// 16-bit steps over [low, low + step * 65534].
uint16_t toSteps(double value, double low, double step) {
  if (!std::isfinite(value)) return U16_NOT_FINITE;
  if (!(step > 0.0)) return 0;
  return static_cast<uint16_t>(std::clamp(std::floor((value - low) / step + 0.5), 0.0, U16_STEPS));
}
double fromSteps(uint16_t steps, double low, double step) { return low + steps * step; }
int16_t toSignedSteps(double value, double step) {
  if (!std::isfinite(value)) return I16_NOT_FINITE;
  if (!(step > 0.0)) return 0;
  return static_cast<int16_t>(std::clamp(std::floor(value / step + 0.5), -I16_STEPS, I16_STEPS));
}

// One quantized series of vectors: `components` values per item.
struct Quantized {
  std::vector<double> low, step;
  std::vector<double> deltaStep;
  std::vector<uint16_t> source;
  std::vector<int16_t> delta;
};

// Quantizes source and compiled values, items x components, the compiled
// ones as differences from the stored source values. `sharedDeltaStep`
// gives every component one difference step.
Quantized quantize(const std::vector<double>& source, const std::vector<double>& compiled, size_t components,
                   bool sharedDeltaStep) {
  Quantized q;
  const size_t items = components > 0 ? source.size() / components : 0;
  q.low.assign(components, 0.0);
  q.step.assign(components, 0.0);
  for (size_t c = 0; c < components; ++c) {
    double low = INFINITY, high = -INFINITY;
    for (size_t i = 0; i < items; ++i) {
      const double v = source[i * components + c];
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (low > high) low = high = 0.0;
    q.low[c] = low;
    q.step[c] = (high - low) / U16_STEPS;
  }
  q.source.resize(source.size());
  std::vector<double> difference(source.size());
  for (size_t i = 0; i < items; ++i)
    for (size_t c = 0; c < components; ++c) {
      const size_t at = i * components + c;
      q.source[at] = toSteps(source[at], q.low[c], q.step[c]);
      const double stored = q.source[at] == U16_NOT_FINITE ? 0.0 : fromSteps(q.source[at], q.low[c], q.step[c]);
      difference[at] = compiled[at] - stored;
    }
  q.deltaStep.assign(components, 0.0);
  for (size_t i = 0; i < items; ++i)
    for (size_t c = 0; c < components; ++c) {
      const double d = std::fabs(difference[i * components + c]);
      if (std::isfinite(d)) {
        double& step = q.deltaStep[sharedDeltaStep ? 0 : c];
        step = std::max(step, d / I16_STEPS);
      }
    }
  if (sharedDeltaStep) std::fill(q.deltaStep.begin(), q.deltaStep.end(), q.deltaStep.empty() ? 0.0 : q.deltaStep[0]);
  q.delta.resize(source.size());
  for (size_t i = 0; i < items; ++i)
    for (size_t c = 0; c < components; ++c)
      q.delta[i * components + c] = toSignedSteps(difference[i * components + c], q.deltaStep[c]);
  return q;
}

// The compiled values' differences, or null when they are all zero (a clip
// compiled without loss) and the page takes the source's values.
std::string deltaJson(const Quantized& q, Blob& blob) {
  const bool none = std::all_of(q.delta.begin(), q.delta.end(), [](int16_t d) { return d == 0; });
  return none ? std::string("null") : blob.add(q.delta, "i16");
}

// One channel of one joint over the frames: quaternion (4 values, signs
// chosen so that the curves are continuous and the compiled rotation lies on
// the source's side), or translation or scale (3 values).
std::string channelJson(const PreviewPoses& poses, size_t joint, size_t kind, Blob& blob) {
  const size_t components = kind == 0 ? 4 : 3;
  const size_t frames = poses.frames;
  std::vector<double> source(frames * components), compiled(frames * components);
  std::array<double, 4> previous{};
  for (size_t f = 0; f < frames; ++f) {
    const Sampling::JointPose& s = poses.sourceLocal[f * poses.joints + joint];
    const Sampling::JointPose& c = poses.compiledLocal[f * poses.joints + joint];
    const Sampling::Float4& sv = kind == 0 ? s.rotation : kind == 1 ? s.translation : s.scale;
    const Sampling::Float4& cv = kind == 0 ? c.rotation : kind == 1 ? c.translation : c.scale;
    double sourceSign = 1.0, compiledSign = 1.0;
    if (kind == 0) {
      double withPrevious = 0.0, withSource = 0.0;
      for (size_t i = 0; i < 4; ++i) withPrevious += previous[i] * sv[i];
      if (f > 0 && withPrevious < 0.0) sourceSign = -1.0;
      for (size_t i = 0; i < 4; ++i) withSource += sourceSign * sv[i] * cv[i];
      if (withSource < 0.0) compiledSign = -1.0;
      for (size_t i = 0; i < 4; ++i) previous[i] = sourceSign * sv[i];
    }
    for (size_t i = 0; i < components; ++i) {
      source[f * components + i] = sourceSign * sv[i];
      compiled[f * components + i] = compiledSign * cv[i];
    }
  }
  bool sourceConstant = true, compiledConstant = true;
  for (size_t f = 1; f < frames; ++f)
    for (size_t i = 0; i < components; ++i) {
      sourceConstant = sourceConstant && source[f * components + i] == source[i];
      compiledConstant = compiledConstant && compiled[f * components + i] == compiled[i];
    }
  const bool constant = sourceConstant && compiledConstant;
  // A channel is animated when the source's values change: only then are
  // the keys the clip leaves out removed ones.
  const bool animated = !sourceConstant;
  std::string json = std::string("{\"animated\":") + (animated ? "true" : "false");
  // The frames of the clip's keys as bits, frame f at bit f % 8 of byte f / 8.
  std::vector<uint8_t> keyBits((frames + 7) / 8, 0);
  for (uint32_t f : poses.keyFrames[joint][kind])
    if (f < frames) keyBits[f / 8] = static_cast<uint8_t>(keyBits[f / 8] | (1u << (f % 8)));
  json += ",\"keys\":" + blob.add(keyBits, "u8");
  if (constant) {
    std::vector<double> first(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(frames ? components : 0));
    std::vector<double> firstCompiled(compiled.begin(),
                                      compiled.begin() + static_cast<std::ptrdiff_t>(frames ? components : 0));
    return json + ",\"constant\":{\"source\":" + numberList(first) + ",\"compiled\":" + numberList(firstCompiled) +
           "}}";
  }
  const Quantized q = quantize(source, compiled, components, false);
  return json + ",\"low\":" + numberList(q.low) + ",\"step\":" + numberList(q.step) +
         ",\"deltaStep\":" + numberList(q.deltaStep) + ",\"source\":" + blob.add(q.source, "u16") +
         ",\"delta\":" + deltaJson(q, blob) + "}";
}

const char* upAxisName(Scene::UpAxis axis) {
  switch (axis) {
    case Scene::UpAxis::X: return "X";
    case Scene::UpAxis::Z: return "Z";
    default: return "Y";
  }
}

// The page's description of the clip; the arrays go into `blob`.
std::string dataJson(const Accuracy& accuracy, const ReportContext& context, const PreviewPoses& poses, Blob& blob) {
  const size_t joints = poses.joints;
  const size_t frames = poses.frames;
  std::string json = "{\"format\":1";
  json += ",\"animation\":" + quoted(context.animationPath);
  json += ",\"source\":" + quoted(context.sourcePath);
  json += ",\"base\":" + (context.basePath.empty() ? std::string("null") : quoted(context.basePath));
  json += ",\"frames\":" + std::to_string(frames);
  json += ",\"samplePeriod\":" + number(poses.samplePeriod);
  json += ",\"shell\":" + number(accuracy.shell);
  json += ",\"maxError\":" + (context.maxError ? number(*context.maxError) : std::string("null"));
  json += std::string(",\"additive\":") + (accuracy.additive ? "true" : "false");
  json += std::string(",\"upAxis\":\"") + upAxisName(poses.upAxis) + "\"";
  const double largest = finiteOrZero(accuracy.maxObject.max);
  json += ",\"scaleTop\":" + number(niceCeiling(largest));
  json += ",\"chartTop\":" + number(niceCeiling(std::max(largest, context.maxError.value_or(0.0)) * 1.05));
  json += ",\"worst\":{\"joint\":" +
          (accuracy.jointErrors.empty() ? std::string("null") : std::to_string(accuracy.worstJoint)) +
          ",\"frame\":" + std::to_string(accuracy.maxObject.frame) +
          ",\"time\":" + number(static_cast<double>(accuracy.maxObject.time)) +
          ",\"error\":" + number(accuracy.maxObject.max) + "}";

  json += ",\"joints\":[";
  for (size_t j = 0; j < joints; ++j) {
    const JointAccuracy* a = j < accuracy.jointErrors.size() ? &accuracy.jointErrors[j] : nullptr;
    json += j ? "," : "";
    json += "{\"name\":" + quoted(a ? a->name : "joint " + std::to_string(j)) +
            ",\"parent\":" + std::to_string(poses.parents[j]);
    if (a) {
      json += ",\"object\":" + errorAt(a->object) + ",\"rotation\":" + errorAt(a->rotationDegrees) +
              ",\"translation\":" + errorAt(a->translation) + ",\"scale\":" + errorAt(a->scale);
    }
    json += "}";
  }
  json += "]";

  // Model-space positions.
  std::vector<double> source(frames * joints * 3), compiled(frames * joints * 3);
  for (size_t i = 0; i < frames * joints; ++i)
    for (size_t c = 0; c < 3; ++c) {
      source[i * 3 + c] = poses.sourcePosition[i][c];
      compiled[i * 3 + c] = poses.compiledPosition[i][c];
    }
  const Quantized positions = quantize(source, compiled, 3, true);
  json += ",\"positions\":{\"low\":" + numberList(positions.low) + ",\"step\":" + numberList(positions.step) +
          ",\"deltaStep\":" + number(positions.deltaStep.empty() ? 0.0 : positions.deltaStep[0]) +
          ",\"source\":" + blob.add(positions.source, "u16") + ",\"delta\":" + deltaJson(positions, blob) + "}";

  // Object-space error per joint and frame: that of the measured time
  // nearest the frame's time, the pose the page shows there (the check also
  // measures between frames).
  std::vector<size_t> nearest(frames, SIZE_MAX);
  for (size_t k = 0; k < accuracy.sampleFrames.size() && k < accuracy.sampleTimes.size(); ++k) {
    const uint32_t f = accuracy.sampleFrames[k];
    if (f >= frames) continue;
    const double frameTime = static_cast<double>(f) * poses.samplePeriod;
    if (nearest[f] == SIZE_MAX ||
        std::fabs(accuracy.sampleTimes[k] - frameTime) < std::fabs(accuracy.sampleTimes[nearest[f]] - frameTime))
      nearest[f] = k;
  }
  std::vector<double> errors(joints * frames, 0.0);
  for (size_t j = 0; j < joints && j < accuracy.objectErrorOverTime.size(); ++j)
    for (size_t f = 0; f < frames; ++f) {
      const size_t k = nearest[f];
      if (k == SIZE_MAX || k >= accuracy.objectErrorOverTime[j].size()) continue;
      // A non-finite error stays, as everywhere in the report.
      const double e = std::isfinite(accuracy.objectErrorOverTime[j][k]) ? accuracy.objectErrorOverTime[j][k] : INFINITY;
      errors[j * frames + f] = e;
    }
  double largestFinite = 0.0;
  for (double e : errors)
    if (std::isfinite(e)) largestFinite = std::max(largestFinite, e);
  const double errorStep = largestFinite / U16_STEPS;
  std::vector<uint16_t> errorSteps(errors.size());
  for (size_t i = 0; i < errors.size(); ++i) errorSteps[i] = toSteps(errors[i], 0.0, errorStep);
  json += ",\"errors\":{\"step\":" + number(errorStep) + ",\"data\":" + blob.add(errorSteps, "u16") + "}";

  json += ",\"curves\":[";
  for (size_t j = 0; j < joints; ++j) {
    json += j ? ",[" : "[";
    for (size_t kind = 0; kind < 3; ++kind) {
      if (kind) json += ',';
      json += channelJson(poses, j, kind, blob);
    }
    json += "]";
  }
  json += "]}";
  return json;
}

}  // namespace

std::string htmlReport(const Accuracy& accuracy, const ReportContext& context, const PreviewPoses& poses) {
  Blob blob;
  const std::string json = dataJson(accuracy, context, poses, blob);
  const std::string_view page = previewPage();
  const size_t marker = page.find(DATA_MARKER);
  std::string html;
  const std::string base64 = blob.base64();
  html.reserve(page.size() + json.size() + base64.size() + 200);
  html.append(page.substr(0, marker));
  html += "<script id=\"zentanim-data\" type=\"application/json\">";
  html += json;
  html += "</script>\n<script id=\"zentanim-blob\" type=\"application/octet-stream\">";
  html += base64;
  html += "</script>";
  if (marker != std::string_view::npos) html.append(page.substr(marker + DATA_MARKER.size()));
  return html;
}

}  // namespace Zent::Check
