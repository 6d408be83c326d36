// The accuracy picture: a line chart of the object-space error over time of
// the worst joints with the tolerance line, and a heat map of every joint's
// error over time.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/check/report.h"

namespace Zent::Check {
namespace {

constexpr int WIDTH = 960;
constexpr int LEFT = 170;  // room for joint names
constexpr int RIGHT = 40;
constexpr int PLOT_WIDTH = WIDTH - LEFT - RIGHT;
constexpr int CHART_TOP = 60;
constexpr int CHART_HEIGHT = 260;
constexpr int ROW_HEIGHT = 12;
constexpr size_t CHART_JOINTS = 5;
constexpr size_t HEAT_COLUMNS = 200;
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

}  // namespace

std::string svgReport(const Accuracy& accuracy, const ReportContext& context) {
  const size_t samples = accuracy.sampleTimes.size();
  const size_t joints = accuracy.jointErrors.size();
  const double endTime = samples > 0 ? std::max(static_cast<double>(accuracy.sampleTimes.back()), 1e-6) : 1.0;
  const std::vector<size_t> worst = jointsWorstFirst(accuracy);
  const size_t charted = std::min(CHART_JOINTS, joints);

  double largest = finiteOrZero(accuracy.maxObject.max);
  if (context.maxError) largest = std::max(largest, *context.maxError);
  const double top = niceCeiling(largest * 1.05);

  const int heatTop = CHART_TOP + CHART_HEIGHT + 70;
  const int heatHeight = static_cast<int>(joints) * ROW_HEIGHT;
  const int height = heatTop + heatHeight + 90;

  std::string svg;
  Tools::appendFormat(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Tools::appendFormat(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
         "font-family=\"sans-serif\" font-size=\"11\">\n",
         WIDTH, height, WIDTH, height);
  Tools::appendFormat(svg, "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", WIDTH, height);
  std::string title = "Object-space error of " + context.animationPath + " against " + context.sourcePath;
  svg += "<text x=\"10\" y=\"22\" font-size=\"14\" font-weight=\"bold\">" + escaped(title) + "</text>\n";
  std::string subtitle;
  Tools::appendFormat(subtitle, "shell distance %g; worst joint ", accuracy.shell);
  if (joints > 0) {
    const JointAccuracy& w = accuracy.jointErrors[accuracy.worstJoint];
    Tools::appendFormat(subtitle, "%s, %.6g at frame %u", w.name.c_str(), w.object.max, w.object.frame);
  }
  svg += "<text x=\"10\" y=\"40\">" + escaped(subtitle) + "</text>\n";

  // Line chart.
  const auto xOf = [&](double time) { return LEFT + time / endTime * PLOT_WIDTH; };
  const auto yOf = [&](double error) {
    return CHART_TOP + CHART_HEIGHT - std::clamp(error / top, 0.0, 1.0) * CHART_HEIGHT;
  };
  Tools::appendFormat(svg, "<g id=\"error-over-time\">\n");
  Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>\n", LEFT, CHART_TOP,
         PLOT_WIDTH, CHART_HEIGHT);
  for (int tick = 0; tick <= 5; ++tick) {
    const double error = top * tick / 5.0;
    const double y = yOf(error);
    Tools::appendFormat(svg, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", LEFT, y, LEFT + PLOT_WIDTH, y);
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.3g</text>\n", LEFT - 6, y + 4, error);
  }
  const double timeStep = niceStep(endTime, 6);
  const auto timeTicks = [&](int y) {
    for (int tick = 0; tick * timeStep <= endTime * (1.0 + 1e-9); ++tick) {
      const double time = tick * timeStep;
      Tools::appendFormat(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#444\"/>\n", xOf(time), y - 16, xOf(time),
             y - 11);
      Tools::appendFormat(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%g</text>\n", xOf(time), y, time);
    }
  };
  timeTicks(CHART_TOP + CHART_HEIGHT + 16);
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">time (s)</text>\n", LEFT + PLOT_WIDTH / 2,
         CHART_TOP + CHART_HEIGHT + 34);
  Tools::appendFormat(svg,
         "<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">object-space error "
         "(units)</text>\n",
         LEFT - 60, CHART_TOP + CHART_HEIGHT / 2);
  for (size_t i = 0; i < charted; ++i) {
    const std::vector<float>& errors = accuracy.objectErrorOverTime[worst[i]];
    // One point per column of the picture: the column's largest error, so
    // that no peak is lost however many frames the clip has.
    const size_t columns = std::max<size_t>(1, std::min<size_t>(PLOT_WIDTH, samples));
    std::string points;
    for (size_t column = 0; column < columns; ++column) {
      const size_t first = column * samples / columns;
      const size_t last = std::max(first + 1, (column + 1) * samples / columns);
      const double e = columnMax(errors, first, last);
      const size_t middle = std::min(samples - 1, (first + last - 1) / 2);
      Tools::appendFormat(points, "%.1f,%.1f ", xOf(accuracy.sampleTimes[middle]), yOf(std::isfinite(e) ? e : top));
    }
    // The point list can be long: it is added as it is, not through the
    // formatting buffer.
    Tools::appendFormat(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" points=\"", LINE_COLOURS[i]);
    svg += points;
    svg += "\"/>\n";
    const int legendY = CHART_TOP + 14 + static_cast<int>(i) * 14;
    Tools::appendFormat(svg, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"/>\n", 10, legendY - 4,
           28, legendY - 4, LINE_COLOURS[i]);
    Tools::appendFormat(svg, "<text x=\"32\" y=\"%d\">%s</text>\n", legendY, escaped(accuracy.jointErrors[worst[i]].name).c_str());
  }
  if (context.maxError) {
    const double y = yOf(*context.maxError);
    Tools::appendFormat(svg,
           "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#000\" stroke-dasharray=\"6 4\" "
           "stroke-width=\"1.5\"/>\n",
           LEFT, y, LEFT + PLOT_WIDTH, y);
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">tolerance %.6g</text>\n", LEFT + PLOT_WIDTH - 4, y - 4,
           *context.maxError);
  }
  Tools::appendFormat(svg, "</g>\n");

  // Heat map: one row per joint in skeleton order, one column per slice of
  // time holding the slice's largest error.
  Tools::appendFormat(svg, "<g id=\"heat-map\">\n");
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" font-size=\"13\" font-weight=\"bold\">Object-space error per joint over time</text>\n",
         10, heatTop - 14);
  // The colours span the clip's own errors, so that they show where the
  // error sits even when it is far below the tolerance.
  const double heatTopValue = niceCeiling(finiteOrZero(accuracy.maxObject.max));
  const size_t columns = std::max<size_t>(1, std::min(HEAT_COLUMNS, samples));
  const double columnWidth = static_cast<double>(PLOT_WIDTH) / static_cast<double>(columns);
  for (size_t j = 0; j < joints; ++j) {
    const int y = heatTop + static_cast<int>(j) * ROW_HEIGHT;
    Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" font-size=\"10\">%s</text>\n", LEFT - 6, y + 10,
           escaped(accuracy.jointErrors[j].name).c_str());
    const std::vector<float>& errors = accuracy.objectErrorOverTime[j];
    for (size_t column = 0; column < columns; ++column) {
      const size_t first = column * samples / columns;
      const size_t last = std::max(first + 1, (column + 1) * samples / columns);
      const double cell = columnMax(errors, first, last);
      Tools::appendFormat(svg, "<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\"/>\n",
             LEFT + column * columnWidth, y, columnWidth + 0.05, ROW_HEIGHT, heatColour(cell, heatTopValue).c_str());
    }
  }
  Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>\n", LEFT, heatTop,
         PLOT_WIDTH, heatHeight);
  timeTicks(heatTop + heatHeight + 16);
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">time (s)</text>\n", LEFT + PLOT_WIDTH / 2,
         heatTop + heatHeight + 30);
  // Colour scale.
  const int scaleY = heatTop + heatHeight + 48;
  for (int i = 0; i < 100; ++i) {
    Tools::appendFormat(svg, "<rect x=\"%d\" y=\"%d\" width=\"3\" height=\"12\" fill=\"%s\"/>\n", LEFT + i * 3, scaleY,
           heatColour(heatTopValue * i / 99.0, heatTopValue).c_str());
  }
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">0</text>\n", LEFT - 6, scaleY + 10);
  Tools::appendFormat(svg, "<text x=\"%d\" y=\"%d\">%g units</text>\n", LEFT + 306, scaleY + 10, heatTopValue);
  if (context.maxError && *context.maxError <= heatTopValue) {
    const double x = LEFT + 300.0 * (*context.maxError / heatTopValue);
    Tools::appendFormat(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000\" stroke-width=\"1.5\"/>\n", x,
           scaleY - 4, x, scaleY + 16);
    Tools::appendFormat(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">tolerance %g</text>\n", x, scaleY + 28,
           *context.maxError);
  }
  Tools::appendFormat(svg, "</g>\n</svg>\n");
  return svg;
}

}  // namespace Zent::Check
