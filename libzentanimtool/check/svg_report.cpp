// The accuracy picture: a line chart of the object-space error over time of
// the worst joints with the tolerance line, and a heat map of every joint's
// error over time. Joint names sit in a margin as wide as the longest name
// needs (up to a limit; longer names are shortened and clipped to it), the
// time axis shows frames and seconds, and the error axis names the
// document's unit; -svgscale fixes the error scale so that pictures of
// different clips compare.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libzentanimtool/check/report.h"
#include "libzentanimtool/core/messages.h"

namespace Zent::Check {
namespace {

constexpr int WIDTH = 960;
constexpr int RIGHT = 30;
constexpr int MIN_LEFT = 90;
constexpr int MAX_LEFT = 320;
constexpr int CHART_HEIGHT = 260;
constexpr int ROW_HEIGHT = 12;
constexpr int NAME_SIZE = 10;  // font size of the joint names
constexpr size_t CHART_JOINTS = 5;
constexpr size_t HEAT_COLUMNS = 200;
constexpr size_t MAX_KEY_MARKS = 2000;
const char* const LINE_COLOURS[CHART_JOINTS] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e"};

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

// Characters of a UTF-8 text (continuation bytes do not count).
size_t characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A generous estimate of a sans-serif text's width: wide enough for most
// names set in capitals.
double textWidth(const std::string& text, double fontSize) { return static_cast<double>(characters(text)) * 0.64 * fontSize; }

// The text cut to fit `width`, with an ellipsis where it was cut (whole UTF-8
// characters only).
std::string fitted(const std::string& text, double width, double fontSize) {
  if (textWidth(text, fontSize) <= width) return text;
  const size_t keep = static_cast<size_t>(std::max(1.0, width / (0.64 * fontSize) - 1.0));
  size_t count = 0;
  size_t end = 0;
  while (end < text.size() && count < keep) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++count;
  }
  return text.substr(0, end) + "\u2026";
}

// The file name of a path.
std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// A round upper bound for an axis: 1, 2 or 5 times a power of ten.
double niceCeiling(double value) {
  if (!(value > 0.0)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (value <= step * power) return step * power;
  return 10.0 * power;
}

// A round step that cuts the range into at most `count` parts.
double niceStep(double range, int count) {
  if (!(range > 0.0)) return 1.0;
  const double rough = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (rough <= step * power) return step * power;
  return 10.0 * power;
}

// The largest error among the samples of one column of the picture; a
// non-finite error wins.
double columnMax(const std::vector<float>& errors, size_t first, size_t last) {
  double largest = 0.0;
  for (size_t k = first; k < last && k < errors.size(); ++k) {
    const double e = errors[k];
    if (!std::isfinite(e)) return e;
    if (e > largest) largest = e;
  }
  return largest;
}

// Colour of an error relative to the scale's top: pale yellow through orange
// to dark red; grey for a non-finite error.
std::string heatColour(double error, double top) {
  if (!std::isfinite(error)) return "#808080";
  double x = top > 0.0 ? error / top : 0.0;
  x = std::clamp(x, 0.0, 1.0);
  static const double stops[][3] = {{255, 255, 229}, {254, 227, 145}, {254, 153, 41}, {204, 76, 2}, {102, 37, 6}};
  const double position = x * 4.0;
  const int index = std::min(3, static_cast<int>(position));
  const double f = position - index;
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x",
                static_cast<int>(std::lround(stops[index][0] + (stops[index + 1][0] - stops[index][0]) * f)),
                static_cast<int>(std::lround(stops[index][1] + (stops[index + 1][1] - stops[index][1]) * f)),
                static_cast<int>(std::lround(stops[index][2] + (stops[index + 1][2] - stops[index][2]) * f)));
  return colour;
}

std::string formatted(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string svgReport(const Accuracy& accuracy, const ReportContext& context) {
  const size_t samples = accuracy.sampleTimes.size();
  const size_t joints = accuracy.jointErrors.size();
  const double period = accuracy.samplePeriod > 0.0f ? accuracy.samplePeriod : 0.0;
  const double clipEnd = accuracy.frames > 0 ? (accuracy.frames - 1) * period : 0.0;
  const double endTime =
      std::max({samples > 0 ? static_cast<double>(accuracy.sampleTimes.back()) : 0.0, clipEnd, 1e-6});
  const std::vector<size_t> worst = jointsWorstFirst(accuracy);
  const size_t charted = std::min(CHART_JOINTS, joints);
  const std::string unit = unitText(accuracy);

  // The margin takes the longest joint name, within limits.
  double longest = 0.0;
  for (const JointAccuracy& joint : accuracy.jointErrors) longest = std::max(longest, textWidth(joint.name, NAME_SIZE));
  const int left = std::clamp(static_cast<int>(std::ceil(longest)) + 14, MIN_LEFT, MAX_LEFT);
  const int plotWidth = WIDTH - left - RIGHT;
  const double nameRoom = left - 12;

  double largest = finiteOrZero(accuracy.maxObject.max);
  if (context.maxError) largest = std::max(largest, *context.maxError);
  const bool fixedScale = context.svgScale.has_value() && *context.svgScale > 0.0;
  const double top = fixedScale ? *context.svgScale : niceCeiling(largest * 1.05);

  // Legend: one row (or more) of the charted joints above the chart.
  struct LegendEntry {
    std::string name;
    int x, y;
  };
  std::vector<LegendEntry> legend;
  int legendX = left;
  int legendY = 62;
  for (size_t i = 0; i < charted; ++i) {
    const std::string name = fitted(accuracy.jointErrors[worst[i]].name, 200.0, 11.0);
    const int width = 26 + static_cast<int>(std::ceil(textWidth(name, 11.0))) + 14;
    if (legendX + width > WIDTH - RIGHT && legendX > left) {
      legendX = left;
      legendY += 16;
    }
    legend.push_back({name, legendX, legendY});
    legendX += width;
  }
  const int chartTop = legendY + 16;
  const int heatTop = chartTop + CHART_HEIGHT + 86;
  const int heatHeight = static_cast<int>(joints) * ROW_HEIGHT;
  const int height = heatTop + heatHeight + 110;

  std::string svg;
  Tools::appendFormat(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Tools::appendFormat(svg,
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                      "font-family=\"sans-serif\" font-size=\"11\">\n",
                      WIDTH, height, WIDTH, height);
  Tools::appendFormat(svg, "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", WIDTH, height);

  // Title: the paths when they fit, else the file names, else cut.
  const double titleRoom = WIDTH - 20;
  std::string title = "Object-space error of " + context.animationPath + " against " + context.sourcePath;
  const std::string fullTitle = title;
  if (textWidth(title, 14.0 * 1.1) > titleRoom)
    title = "Object-space error of " + fileName(context.animationPath) + " against " + fileName(context.sourcePath);
  title = fitted(title, titleRoom, 14.0 * 1.1);
  svg += "<text x=\"10\" y=\"22\" font-size=\"14\" font-weight=\"bold\"><title>" + escaped(fullTitle) + "</title>" +
         escaped(title) + "</text>\n";
  std::string subtitle = std::string(clipKindName(accuracy.kind)) + " clip";
  if (accuracy.kind == ClipKind::Additive) subtitle += " on " + fileName(context.basePath);
  subtitle += ", " + std::to_string(accuracy.frames) + " frames at " + formatted("%.4g fps", period > 0.0 ? 1.0 / period : 0.0);
  subtitle += "; unit " + unit + formatted(", shell distance %g", accuracy.shell);
  if (joints > 0) {
    const JointAccuracy& w = accuracy.jointErrors[accuracy.worstJoint];
    subtitle += "; worst joint " + w.name + formatted(", %.6g", w.object.max) +
                formatted(" at %.4f s", static_cast<double>(w.object.time)) + " (frame " + std::to_string(w.object.frame) + ")";
  }
  svg += "<text x=\"10\" y=\"40\">" + escaped(fitted(subtitle, titleRoom, 11.0)) + "</text>\n";

  // Line chart.
  const auto xOf = [&](double time) { return left + time / endTime * plotWidth; };
  const auto yOf = [&](double error) {
    return chartTop + CHART_HEIGHT - std::clamp(error / top, 0.0, 1.0) * CHART_HEIGHT;
  };
  Tools::appendFormat(svg, "<g id=\"error-over-time\">\n");
  for (size_t i = 0; i < legend.size(); ++i) {
    Tools::appendFormat(svg, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                        legend[i].x, legend[i].y - 4, legend[i].x + 20, legend[i].y - 4, LINE_COLOURS[i]);
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\">%s</text>\n", legend[i].x + 26, legend[i].y,
                        escaped(legend[i].name).c_str());
  }
  Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>\n", left,
                      chartTop, plotWidth, CHART_HEIGHT);
  for (int tick = 0; tick <= 5; ++tick) {
    const double error = top * tick / 5.0;
    const double y = yOf(error);
    Tools::appendFormat(svg, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, y,
                        left + plotWidth, y);
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.3g</text>\n", left - 6, y + 4, error);
  }
  // The source's key times, as marks along the bottom: errors between them
  // are motion the clip does not follow between keys.
  size_t keyMarks = 0;
  for (uint8_t isKey : accuracy.sampleIsKey) keyMarks += isKey;
  if (keyMarks > 0 && keyMarks <= MAX_KEY_MARKS) {
    std::string marks;
    for (size_t k = 0; k < samples && k < accuracy.sampleIsKey.size(); ++k) {
      if (!accuracy.sampleIsKey[k]) continue;
      char mark[64];
      std::snprintf(mark, sizeof mark, "M%.1f %dv-5", xOf(accuracy.sampleTimes[k]), chartTop + CHART_HEIGHT);
      marks += mark;
    }
    svg += "<path id=\"source-keys\" d=\"" + marks + "\" stroke=\"#888\" fill=\"none\"/>\n";
  }
  // Ticks at whole frames, labelled with the frame and its time.
  const double framesShown = period > 0.0 ? endTime / period : 0.0;
  const double frameStep = std::max(1.0, std::round(niceStep(framesShown, 8)));
  const auto timeTicks = [&](int y) {
    if (period > 0.0) {
      for (int tick = 0; tick * frameStep * period <= endTime * (1.0 + 1e-9); ++tick) {
        const double frame = tick * frameStep;
        const double time = frame * period;
        Tools::appendFormat(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#444\"/>\n", xOf(time),
                            y - 16, xOf(time), y - 11);
        Tools::appendFormat(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%.0f</text>\n", xOf(time), y, frame);
        Tools::appendFormat(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" fill=\"#555\">%.3g s</text>\n",
                            xOf(time), y + 13, time);
      }
    }
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">frame, and time in seconds (%.4g fps)</text>\n",
                        left + plotWidth / 2, y + 30, period > 0.0 ? 1.0 / period : 0.0);
  };
  timeTicks(chartTop + CHART_HEIGHT + 16);
  Tools::appendFormat(svg,
                      "<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">object-space error "
                      "(%s)</text>\n",
                      left - 52, chartTop + CHART_HEIGHT / 2, escaped(unit).c_str());
  bool clipped = false;
  for (size_t i = 0; i < charted; ++i) {
    const std::vector<float>& errors = accuracy.objectErrorOverTime[worst[i]];
    // One point per column of the picture: the column's largest error, so
    // that no peak is lost however many times were measured.
    const size_t columns = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(plotWidth), samples));
    std::string points;
    for (size_t column = 0; column < columns; ++column) {
      const size_t first = column * samples / columns;
      const size_t last = std::max(first + 1, (column + 1) * samples / columns);
      const double e = columnMax(errors, first, last);
      clipped = clipped || !(e <= top);
      const size_t middle = std::min(samples - 1, (first + last - 1) / 2);
      char point[48];
      std::snprintf(point, sizeof point, "%.1f,%.1f ", xOf(accuracy.sampleTimes[middle]), yOf(std::isfinite(e) ? e : top));
      points += point;
    }
    // The point list can be long: it is added as it is, not through the
    // formatting buffer.
    Tools::appendFormat(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" points=\"", LINE_COLOURS[i]);
    svg += points;
    svg += "\"/>\n";
  }
  if (clipped)
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" fill=\"#d62728\">errors above %g are drawn at "
                             "the top</text>\n",
                        left + plotWidth - 4, chartTop + 14, top);
  if (context.maxError && *context.maxError <= top) {
    const double y = yOf(*context.maxError);
    Tools::appendFormat(svg,
                        "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#000\" stroke-dasharray=\"6 4\" "
                        "stroke-width=\"1.5\"/>\n",
                        left, y, left + plotWidth, y);
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">tolerance %.6g</text>\n",
                        left + plotWidth - 4, y - 4, *context.maxError);
  }
  Tools::appendFormat(svg, "</g>\n");

  // Heat map: one row per joint in skeleton order, one column per slice of
  // time holding the slice's largest error.
  Tools::appendFormat(svg, "<g id=\"heat-map\">\n");
  Tools::appendFormat(svg,
                      "<text x=\"10\" y=\"%d\" font-size=\"13\" font-weight=\"bold\">Object-space error per joint over "
                      "time</text>\n",
                      heatTop - 14);
  // Without a fixed scale the colours span the clip's own errors, so that
  // they show where the error sits even when it is far below the tolerance.
  const double heatTopValue = fixedScale ? top : niceCeiling(finiteOrZero(accuracy.maxObject.max));
  const size_t columns = std::max<size_t>(1, std::min(HEAT_COLUMNS, samples));
  const double columnWidth = static_cast<double>(plotWidth) / static_cast<double>(columns);
  // The names never reach into the map, whatever the font.
  Tools::appendFormat(svg, "<clipPath id=\"joint-names\"><rect x=\"0\" y=\"%d\" width=\"%d\" height=\"%d\"/></clipPath>\n",
                      heatTop, left - 4, heatHeight);
  Tools::appendFormat(svg, "<g clip-path=\"url(#joint-names)\" font-size=\"%d\">\n", NAME_SIZE);
  for (size_t j = 0; j < joints; ++j) {
    const int y = heatTop + static_cast<int>(j) * ROW_HEIGHT;
    const std::string& name = accuracy.jointErrors[j].name;
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\"><title>%s</title>%s</text>\n", left - 6,
                        y + 10, escaped(name).c_str(), escaped(fitted(name, nameRoom, NAME_SIZE)).c_str());
  }
  Tools::appendFormat(svg, "</g>\n");
  for (size_t j = 0; j < joints; ++j) {
    const int y = heatTop + static_cast<int>(j) * ROW_HEIGHT;
    const std::vector<float>& errors = accuracy.objectErrorOverTime[j];
    for (size_t column = 0; column < columns; ++column) {
      const size_t first = column * samples / columns;
      const size_t last = std::max(first + 1, (column + 1) * samples / columns);
      const double cell = columnMax(errors, first, last);
      Tools::appendFormat(svg, "<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\"/>\n",
                          left + column * columnWidth, y, columnWidth + 0.05, ROW_HEIGHT,
                          heatColour(cell, heatTopValue).c_str());
    }
  }
  Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>\n", left,
                      heatTop, plotWidth, heatHeight);
  timeTicks(heatTop + heatHeight + 16);
  // Colour scale.
  const int scaleY = heatTop + heatHeight + 62;
  for (int i = 0; i < 100; ++i) {
    Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"3\" height=\"12\" fill=\"%s\"/>\n", left + i * 3, scaleY,
                        heatColour(heatTopValue * i / 99.0, heatTopValue).c_str());
  }
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">0</text>\n", left - 6, scaleY + 10);
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\">%g (%s)%s</text>\n", left + 306, scaleY + 10, heatTopValue,
                      escaped(unit).c_str(), fixedScale ? ", fixed scale" : "");
  if (context.maxError && *context.maxError <= heatTopValue) {
    const double x = left + 300.0 * (*context.maxError / heatTopValue);
    Tools::appendFormat(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000\" stroke-width=\"1.5\"/>\n",
                        x, scaleY - 4, x, scaleY + 16);
    Tools::appendFormat(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">tolerance %g</text>\n", x, scaleY + 28,
                        *context.maxError);
  }
  Tools::appendFormat(svg, "</g>\n</svg>\n");
  return svg;
}

}  // namespace Zent::Check
