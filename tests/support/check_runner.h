#pragma once
// Running the compiler and zentanimcheck on small documents and reading the
// check's JSON report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/test_support.h"

namespace CheckTest {

inline ZentTest::RunResult runCheck(const std::vector<std::string>& args) {
  return ZentTest::runProgram(ZENT_CHECK_PATH, args);
}

inline std::string checkFixture(const std::string& name) { return ZentTest::fixture("check/" + name); }

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// A skeleton and a clip compiled from one document into a folder.
struct Compiled {
  ZentTest::TempDir folder;
  std::string skeleton = folder.file("clip.skel");
  std::string animation = folder.file("clip.anim");
  std::string json = folder.file("report.json");
};

// Compiles `skeletonSource` with -skel and then the animation with the given
// mode arguments (for example {"-anim", source}), adding the skeleton and the
// output, and the extra options.
inline void compile(Compiled& compiled, const std::string& skeletonSource, std::vector<std::string> mode,
                    const std::vector<std::string>& options, const std::vector<std::string>& skeletonOptions = {}) {
  std::vector<std::string> skelArgs = {"-pc", "-skel", skeletonSource, compiled.skeleton};
  skelArgs.insert(skelArgs.end(), skeletonOptions.begin(), skeletonOptions.end());
  ZentTest::RunResult skel = ZentTest::runCompiler(skelArgs);
  ASSERT_EQ(skel.exitCode, 0) << skel.out << skel.err;
  std::vector<std::string> args = {"-pc"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back(compiled.skeleton);
  args.push_back(compiled.animation);
  ZentTest::RunResult anim = ZentTest::runCompiler(args);
  ASSERT_EQ(anim.exitCode, 0) << anim.out << anim.err;
}

// Runs the check with a JSON report and returns the parsed report.
inline ColladaTest::JsonValue checkJson(const Compiled& compiled, const std::string& source,
                                        const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-skel", compiled.skeleton, "-anim", compiled.animation, "-source", source,
                                   "-json", compiled.json};
  args.insert(args.end(), extra.begin(), extra.end());
  ZentTest::RunResult run = runCheck(args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return ColladaTest::parseJson(ZentTest::readText(compiled.json));
}

// The joint entry of a report by name.
inline const ColladaTest::JsonValue& jointNamed(const ColladaTest::JsonValue& report, const std::string& name) {
  for (const ColladaTest::JsonValue& joint : report["joints"].items)
    if (joint["name"].text == name) return joint;
  ADD_FAILURE() << "no joint " << name;
  return report["joints"][0];
}

}  // namespace CheckTest
