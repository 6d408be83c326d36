// The picture's layout on made-up measurements: names that do not fit the
// margin are shortened and clipped to it, a title too long for the picture
// loses the folders of its paths, the time axis counts frames and seconds.
#include <gtest/gtest.h>

#include <string>

#include "libzentanimtool/check/report.h"

namespace {

using namespace Zent::Check;

Accuracy madeUp(const std::string& longName) {
  Accuracy accuracy;
  accuracy.frames = 61;
  accuracy.samplePeriod = 1.0f / 30.0f;
  accuracy.joints = 2;
  accuracy.unitName = "centimeter";
  accuracy.unitMeters = 0.01;
  accuracy.jointErrors.resize(2);
  accuracy.jointErrors[0].name = "hips";
  accuracy.jointErrors[1].name = longName;
  accuracy.jointErrors[1].object = {0.02, 30, 1.0f};
  accuracy.maxObject = accuracy.jointErrors[1].object;
  accuracy.worstJoint = 1;
  for (int k = 0; k <= 60; ++k) {
    accuracy.sampleTimes.push_back(static_cast<float>(k) / 30.0f);
    accuracy.sampleFrames.push_back(static_cast<uint32_t>(k));
    accuracy.sampleIsKey.push_back(1);
  }
  accuracy.objectErrorOverTime.assign(2, std::vector<float>(61, 0.01f));
  return accuracy;
}

// The x of the heat map's frame: where the plot begins.
int plotLeft(const std::string& svg) {
  const size_t heat = svg.find("<g id=\"heat-map\">");
  const size_t frame = svg.find("fill=\"none\" stroke=\"#444\"", heat);
  const size_t x = svg.rfind("<rect x=\"", frame);
  return std::stoi(svg.substr(x + 9));
}

TEST(CheckPicture, LongNamesStayInTheMargin) {
  const std::string longName(120, 'W');
  const std::string svg = svgReport(madeUp(longName), {"clip.anim", "clip.dae", "", std::nullopt, std::nullopt, std::nullopt});
  const int left = plotLeft(svg);
  EXPECT_LE(left, 320);
  // The full name is kept as the row's title; the shown name is cut with an
  // ellipsis, and the names are clipped to the margin.
  EXPECT_NE(svg.find("<title>" + longName + "</title>"), std::string::npos);
  EXPECT_NE(svg.find("\u2026</text>"), std::string::npos);
  EXPECT_NE(svg.find("<clipPath id=\"joint-names\"><rect x=\"0\" y=\""), std::string::npos);
  const std::string clip = "width=\"" + std::to_string(left - 4) + "\"";
  EXPECT_NE(svg.find(clip, svg.find("<clipPath id=\"joint-names\">")), std::string::npos);
}

TEST(CheckPicture, ShortNamesGiveANarrowMargin) {
  const std::string svg = svgReport(madeUp("neck"), {"clip.anim", "clip.dae", "", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(plotLeft(svg), 90);
}

TEST(CheckPicture, LongTitleLosesTheFolders) {
  const std::string folder = "/" + std::string(100, 'f') + "/";
  const std::string svg = svgReport(madeUp("neck"), {folder + "walk.anim", folder + "walk.dae", "", std::nullopt,
                                                     std::nullopt, std::nullopt});
  EXPECT_NE(svg.find("</title>Object-space error of walk.anim against walk.dae</text>"), std::string::npos);
  // The full title stays available.
  EXPECT_NE(svg.find("<title>Object-space error of " + folder + "walk.anim against " + folder + "walk.dae</title>"),
            std::string::npos);
}

TEST(CheckPicture, TimeInFramesAndSecondsAndTheUnit) {
  const std::string svg = svgReport(madeUp("neck"), {"clip.anim", "clip.dae", "", 0.05, std::nullopt, std::nullopt});
  EXPECT_NE(svg.find("frame, and time in seconds (30 fps)"), std::string::npos);
  // 60 frames in steps of 10: frame 30 is at 1 second.
  EXPECT_NE(svg.find(">30</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1 s</text>"), std::string::npos);
  EXPECT_NE(svg.find("object-space error (centimeter (0.01 m))"), std::string::npos);
  EXPECT_NE(svg.find("tolerance 0.05"), std::string::npos);
}

TEST(CheckPicture, FixedScaleClipsLargerErrors) {
  const std::string svg = svgReport(madeUp("neck"), {"clip.anim", "clip.dae", "", std::nullopt, std::nullopt, 0.005});
  EXPECT_NE(svg.find("errors above 0.005 are drawn at the top"), std::string::npos);
  EXPECT_NE(svg.find("0.005 (centimeter (0.01 m)), fixed scale"), std::string::npos);
}

}  // namespace
