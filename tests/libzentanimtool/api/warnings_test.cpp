// Warnings about documents read as written but probably not as meant come
// back with the result, as the programs print them on standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "zentanim/compile.h"

namespace {

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The library returns the warnings with the result, also when the compile
// fails later, and prints nothing.
TEST(ReadingWarnings, LibraryResultCarriesThem) {
  const std::string document = ZentTest::fixture("warnings/two_clips.dae");
  Zent::CompileSettings settings;
  const Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(document), settings);
  ASSERT_TRUE(skeleton) << skeleton.explanation;
  EXPECT_EQ(skeleton.warnings, "");  // the clips matter to the animation modes only
  const Zent::CompileResult clip = Zent::compileAnimation(
      Zent::Source::file(document), Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size()), settings);
  ASSERT_TRUE(clip) << clip.explanation;
  EXPECT_EQ(countOf(clip.warnings, "Warning: " + document + ": "), 2u) << clip.warnings;
  EXPECT_NE(clip.warnings.find("2 animation clips ('idle', 'walk')"), std::string::npos);
  EXPECT_EQ(clip.explanation, "");
  EXPECT_EQ(clip.output.find("Warning: " + document), std::string::npos);

  settings.locomotionJoint = "nowhere";  // fails after the document is read
  const Zent::CompileResult failed = Zent::compileAnimation(
      Zent::Source::file(document), Zent::Source::memory(skeleton.bytes.data(), skeleton.bytes.size()), settings);
  EXPECT_FALSE(failed);
  EXPECT_NE(failed.warnings.find("2 animation clips"), std::string::npos) << failed.warnings;
}

}  // namespace
