// The preview page (-html) in a real browser: headless Chromium opens the
// page of the swing fixture, which must run without a script error or a
// request, draw both skeletons, play, step and jump to the worst frame the
// JSON report names, show a clicked joint's curves, and look like the stored
// screenshot at the worst frame.
//
// Without chromium installed the tests skip, except under CI=true where they
// fail. When the screenshot differs, the page's picture is written beside the
// test program (preview_worst_frame.actual.png); after an intended change of
// the page, copy it over tests/fixtures/check/preview/swing_worst_frame.png.
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/browser.h"
#include "support/check_runner.h"
#include "support/preview_page.h"
#include "zentanim/sampler.h"

namespace {

using namespace CheckTest;
using ColladaTest::JsonValue;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 860;

#define REQUIRE_CHROMIUM(path)                                                            \
  const std::string path = ZentTest::findChromium();                                      \
  if (path.empty()) {                                                                     \
    if (underCi()) FAIL() << "chromium is not installed under CI (scripts/setup.sh)";    \
    GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";               \
  }

// The swing fixture compiled with an optimizer tolerance that removes keys,
// checked with -json and -html.
struct SwingPage {
  Compiled compiled;
  std::string source = ZentTest::fixture("check/preview/swing.dae");
  std::string html = compiled.folder.file("swing.html");
  JsonValue report;
  SwingPage() {
    compile(compiled, source, {"-anim", source}, {"-optimizertolerance", "0.01"});
    report = checkJson(compiled, source, {"-html", html, "-maxerror", "0.15"});
  }
  std::string url() const { return "file://" + std::filesystem::absolute(html).string(); }
};

// Opens the page and waits for its script to be ready.
void openPage(ZentTest::Browser& browser, const std::string& url) {
  browser.navigate(url);
  const JsonValue ready = browser.evaluate("!!(window.zentanimPreview && window.zentanimPreview.ready)");
  ASSERT_TRUE(ready.boolean) << "the page did not start";
}

// Waits until the page has drawn what was asked before (it draws once per
// frame of the browser).
void settle(ZentTest::Browser& browser) {
  browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
}

std::string text(ZentTest::Browser& browser, const std::string& id) {
  return browser.evaluate("document.getElementById(" + ZentTest::jsonString(id) + ").textContent").text;
}

// Centre of an element of the page.
std::pair<double, double> centreOf(ZentTest::Browser& browser, const std::string& id) {
  const JsonValue box = browser.evaluate("(() => { const r = document.getElementById(" + ZentTest::jsonString(id) +
                                         ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  return {box[0].number, box[1].number};
}

void clickElement(ZentTest::Browser& browser, const std::string& id) {
  const auto [x, y] = centreOf(browser, id);
  browser.click(x, y);
  settle(browser);
}

void pressKey(ZentTest::Browser& browser, const std::string& key, int code) {
  browser.pressKey(key, code);
  settle(browser);
}

// Pixels of the view in each half that have the source's bone colour (its
// translucent blue over the background) or the compiled clip's (dark grey).
struct BonePixels {
  double sourceLeft = 0, sourceRight = 0, compiledLeft = 0, compiledRight = 0;
};
BonePixels bonePixels(ZentTest::Browser& browser) {
  const JsonValue counts = browser.evaluate(R"((() => {
    const c = document.getElementById("view");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const near = (i, r, g, b) => Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) < 24;
    const n = [0, 0, 0, 0];
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x) {
        const i = (y * c.width + x) * 4, right = x >= c.width / 2 ? 1 : 0;
        if (near(i, 157, 187, 226)) n[right] += 1;
        if (near(i, 40, 40, 40)) n[2 + right] += 1;
      }
    return n;
  })())");
  return {counts[0].number, counts[1].number, counts[2].number, counts[3].number};
}

// Both pictures cut into blocks of 4 x 4 pixels: the largest difference of a
// block's mean colour, and how many blocks differ by more than 32 levels (of
// 255) in a colour channel.
struct Difference {
  bool sameSize = false;
  double largestBlock = 0;
  double blocksOver = 0;
  double blocks = 0;
};
Difference compareScreenshots(ZentTest::Browser& browser, const std::string& a, const std::string& b) {
  const JsonValue result = browser.evaluate(
      "(async (a, b) => {"
      "  const load = (s) => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok(i);"
      "    i.onerror = () => fail(new Error('not a PNG')); i.src = 'data:image/png;base64,' + s; });"
      "  const [x, y] = await Promise.all([load(a), load(b)]);"
      "  if (x.width !== y.width || x.height !== y.height) return { sameSize: false };"
      "  const pixels = (img) => { const c = document.createElement('canvas'); c.width = img.width;"
      "    c.height = img.height; const g = c.getContext('2d'); g.drawImage(img, 0, 0);"
      "    return g.getImageData(0, 0, img.width, img.height).data; };"
      "  const p = pixels(x), q = pixels(y), w = x.width, h = x.height;"
      "  let largest = 0, over = 0, blocks = 0;"
      "  for (let by = 0; by + 4 <= h; by += 4) for (let bx = 0; bx + 4 <= w; bx += 4) {"
      "    const sum = [0, 0, 0];"
      "    for (let yy = by; yy < by + 4; ++yy) for (let xx = bx; xx < bx + 4; ++xx) {"
      "      const i = (yy * w + xx) * 4; for (let c = 0; c < 3; ++c) sum[c] += p[i + c] - q[i + c]; }"
      "    const d = Math.max(...sum.map((s) => Math.abs(s) / 16));"
      "    largest = Math.max(largest, d); if (d > 32) ++over; ++blocks; }"
      "  return { sameSize: true, largest, over, blocks };"
      "})(" + ZentTest::jsonString(a) + ", " + ZentTest::jsonString(b) + ")");
  Difference difference;
  difference.sameSize = result["sameSize"].boolean;
  if (!difference.sameSize) return difference;
  difference.largestBlock = result["largest"].number;
  difference.blocksOver = result["over"].number;
  difference.blocks = result["blocks"].number;
  return difference;
}

void expectNoScriptErrors(const ZentTest::Browser& browser) {
  for (const std::string& error : browser.scriptErrors()) ADD_FAILURE() << "script error: " << error;
}

TEST(CheckPreviewBrowser, OpensWithoutErrorsOrRequestsAndDrawsBothSkeletons) {
  REQUIRE_CHROMIUM(chromium);
  SwingPage page;
  ASSERT_FALSE(HasFatalFailure());
  ZentTest::Browser browser(chromium, WIDTH, HEIGHT);
  ASSERT_TRUE(browser.ok()) << browser.why();
  openPage(browser, page.url());
  ASSERT_FALSE(HasFatalFailure());
  expectNoScriptErrors(browser);
  // The page itself is the only thing asked for.
  for (const std::string& url : browser.requestedUrls()) EXPECT_EQ(url, page.url());
  EXPECT_EQ(text(browser, "problem"), "");

  // Every joint with a parent is a bone of both skeletons.
  const PageData data(ZentTest::readText(page.html));
  double bones = 0;
  for (const JsonValue& joint : data.meta["joints"].items) bones += joint["parent"].number >= 0 ? 1 : 0;
  const JsonValue drawn = browser.evaluate("window.zentanimPreview.lastDrawing()");
  EXPECT_EQ(drawn["source"]["bones"].number, bones);
  EXPECT_EQ(drawn["compiled"]["bones"].number, bones);
  EXPECT_EQ(drawn["compiled"]["joints"].number, static_cast<double>(data.meta["joints"].items.size()));

  // Overlay: both colours on the picture. Side by side: the source on the
  // left only, the compiled clip on the right only.
  const BonePixels overlay = bonePixels(browser);
  EXPECT_GT(overlay.sourceLeft + overlay.sourceRight, 200);
  EXPECT_GT(overlay.compiledLeft + overlay.compiledRight, 200);
  clickElement(browser, "layout-side");
  browser.evaluate("window.zentanimPreview.drawNow()");
  const BonePixels side = bonePixels(browser);
  EXPECT_GT(side.sourceLeft, 200);
  EXPECT_GT(side.compiledRight, 200);
  // (Joint outlines, drawn on both sides, come near the compiled clip's grey.)
  EXPECT_LT(side.sourceRight, side.sourceLeft / 20);
  EXPECT_LT(side.compiledLeft, side.compiledRight / 10);
  expectNoScriptErrors(browser);
}

TEST(CheckPreviewBrowser, PlaysStepsAndJumpsToTheWorstFrame) {
  REQUIRE_CHROMIUM(chromium);
  SwingPage page;
  ASSERT_FALSE(HasFatalFailure());
  const std::string worst = std::to_string(static_cast<int>(page.report["clip"]["worst_frame"].number));
  ASSERT_NE(worst, "0");  // else landing there would prove nothing
  ZentTest::Browser browser(chromium, WIDTH, HEIGHT);
  ASSERT_TRUE(browser.ok()) << browser.why();
  openPage(browser, page.url());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text(browser, "frame-number"), "0");
  EXPECT_EQ(text(browser, "frame-last"), "24");

  // Played, the frame counter moves (1 s clip at 24 fps).
  clickElement(browser, "play");
  std::string frame = "0";
  for (int tries = 0; tries < 100 && frame == "0"; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frame = text(browser, "frame-number");
  }
  EXPECT_NE(frame, "0");
  clickElement(browser, "play");
  EXPECT_FALSE(browser.evaluate("window.zentanimPreview.playing()").boolean);

  clickElement(browser, "worst");
  EXPECT_EQ(text(browser, "frame-number"), worst);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.4f", std::stoi(worst) / 24.0);  // the fixture's 24 frames per second
  EXPECT_EQ(text(browser, "frame-time"), seconds);
  pressKey(browser, "ArrowRight", 39);
  EXPECT_EQ(text(browser, "frame-number"), std::to_string(std::stoi(worst) + 1));
  pressKey(browser, "ArrowLeft", 37);
  pressKey(browser, "ArrowLeft", 37);
  EXPECT_EQ(text(browser, "frame-number"), std::to_string(std::stoi(worst) - 1));
  expectNoScriptErrors(browser);
}

TEST(CheckPreviewBrowser, ClickingAJointShowsItsCurves) {
  REQUIRE_CHROMIUM(chromium);
  SwingPage page;
  ASSERT_FALSE(HasFatalFailure());
  ZentTest::Browser browser(chromium, WIDTH, HEIGHT);
  ASSERT_TRUE(browser.ok()) << browser.why();
  openPage(browser, page.url());
  ASSERT_FALSE(HasFatalFailure());
  // The page starts on the worst joint; click joint c.
  const PageData data(ZentTest::readText(page.html));
  const size_t c = data.jointNamed("c");
  ASSERT_NE(browser.evaluate("window.zentanimPreview.selectedJoint()").number, static_cast<double>(c));
  const JsonValue at = browser.evaluate("(() => { const p = window.zentanimPreview.jointScreenPosition(" +
                                        std::to_string(c) + ", 'compiled'); const r = document.getElementById("
                                        "'view').getBoundingClientRect(); return [r.x + p.x, r.y + p.y]; })()");
  browser.click(at[0].number, at[1].number);
  browser.evaluate("window.zentanimPreview.drawNow()");
  EXPECT_EQ(browser.evaluate("window.zentanimPreview.selectedJoint()").number, static_cast<double>(c));
  EXPECT_EQ(browser.evaluate("document.getElementById('joint').value").text, std::to_string(c));

  // The rotation note counts the keys the compiled clip stores for c, read
  // here from the binary animation through the sampler.
  const std::vector<uint8_t> skeletonBytes = ZentTest::readBytes(page.compiled.skeleton);
  const std::vector<uint8_t> animationBytes = ZentTest::readBytes(page.compiled.animation);
  const Zent::Sampling::SkeletonResult skeleton =
      Zent::Sampling::loadSkeleton(skeletonBytes.data(), skeletonBytes.size());
  ASSERT_TRUE(skeleton.ok());
  const Zent::Sampling::ClipResult clip =
      Zent::Sampling::loadClip(animationBytes.data(), animationBytes.size(), skeleton.skeleton);
  ASSERT_TRUE(clip.ok());
  const uint32_t keys = clip.clip.rotations[c].keyCount;
  ASSERT_LT(keys, 25u);  // the optimizer removed some
  EXPECT_EQ(text(browser, "rotation-note").rfind(std::to_string(keys) + " of 25 keys kept", 0), 0u)
      << text(browser, "rotation-note");
  // Removed keys show red on the rotation chart's key strip.
  const JsonValue red = browser.evaluate(R"((() => {
    const c = document.getElementById("curve-rotation");
    const d = c.getContext("2d").getImageData(0, c.height - 9, c.width, 6).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] < 130 && d[i + 2] < 130) ++n;
    return n;
  })())");
  EXPECT_GT(red.number, 0);
  expectNoScriptErrors(browser);
}

TEST(CheckPreviewBrowser, ScreenshotAtTheWorstFrameMatchesTheStoredOne) {
  REQUIRE_CHROMIUM(chromium);
  SwingPage page;
  ASSERT_FALSE(HasFatalFailure());
  const std::string storedPath = ZentTest::fixture("check/preview/swing_worst_frame.png");
  ASSERT_TRUE(std::filesystem::exists(storedPath)) << storedPath;
  ZentTest::Browser browser(chromium, WIDTH, HEIGHT);
  ASSERT_TRUE(browser.ok()) << browser.why();
  openPage(browser, page.url());
  ASSERT_FALSE(HasFatalFailure());
  clickElement(browser, "worst");
  browser.click(WIDTH - 2, HEIGHT - 2);  // the pointer off every control
  // The title names the files by their temporary paths: the same names on
  // every run keep the picture the same.
  browser.evaluate("document.getElementById('title-animation').textContent = 'swing.anim';"
                   "document.getElementById('title-source').textContent = 'swing.dae'");
  browser.evaluate("window.zentanimPreview.drawNow()");
  const std::string shot = browser.screenshot();
  const std::string stored = ZentTest::base64Encode(ZentTest::readBytes(storedPath));

  const Difference difference = compareScreenshots(browser, shot, stored);
  ASSERT_TRUE(difference.sameSize);
  // Small changes of anti-aliasing pass; the picture of the next frame
  // (about 1 % of the blocks) does not.
  const bool close = difference.blocksOver <= 0.002 * difference.blocks;
  if (!close) {
    const std::string actual = std::filesystem::absolute("preview_worst_frame.actual.png").string();
    const std::vector<uint8_t> png = ZentTest::base64Decode(shot);
    ZentTest::writeText(actual, std::string(png.begin(), png.end()));
    ADD_FAILURE() << difference.blocksOver << " of " << difference.blocks
                  << " blocks differ, the largest by " << difference.largestBlock << "; the page's picture is "
                  << actual;
  }

  // The comparison tells frames apart: one frame later is not close.
  pressKey(browser, "ArrowRight", 39);
  browser.evaluate("window.zentanimPreview.drawNow()");
  const Difference next = compareScreenshots(browser, browser.screenshot(), stored);
  EXPECT_GT(next.blocksOver, 0.002 * next.blocks)
      << next.blocksOver << " blocks differ, the largest by " << next.largestBlock;
  expectNoScriptErrors(browser);
}

}  // namespace
