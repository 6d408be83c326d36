#pragma once
// The forms of the accuracy report: text on standard output, JSON, an SVG
// picture and the HTML preview page.
#include <optional>
#include <string>

#include "libzentanimtool/check/accuracy.h"

namespace Zent::Check {

struct PreviewPoses;

// What the report names besides the measurements.
struct ReportContext {
  std::string animationPath;
  std::string sourcePath;
  std::string basePath;              // empty without -base
  std::optional<double> maxError;    // -maxerror, drawn as the tolerance line
  std::optional<double> maxUserError;  // -maxusererror
  std::optional<double> svgScale;    // -svgscale: fixed top of the picture's error axis
};

// Whether the measured errors are within the limits of the context.
bool withinObjectLimit(const Accuracy& accuracy, const ReportContext& context);
bool withinUserLimit(const Accuracy& accuracy, const ReportContext& context);

// The document's unit of length for people: "meter", "centimeter (0.01 m)",
// "units of 0.0254 m".
std::string unitText(const Accuracy& accuracy);

// The report as text, worst joints first.
std::string textReport(const Accuracy& accuracy, const ReportContext& context);

// The report as JSON (schema in the README).
std::string jsonReport(const Accuracy& accuracy, const ReportContext& context);

// The SVG picture: object-space error over time of the worst joints, and a
// joints x time heat map.
std::string svgReport(const Accuracy& accuracy, const ReportContext& context);

// The preview page: one self-contained HTML file that plays the source and
// the compiled clip (poses from a PreviewRecorder, preview_poses.h).
std::string htmlReport(const Accuracy& accuracy, const ReportContext& context, const PreviewPoses& poses);

}  // namespace Zent::Check
