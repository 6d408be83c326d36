// Inputs that once made a fuzz target fail (tests/fixtures/fuzz/<target>),
// given to the compiler in the modes that target ran them through. The
// program must end with 0 or 1 on each, never by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace ZentTest;

void expectCleanEnd(const std::vector<std::string>& args, const std::string& input) {
  RunResult result = runCompiler(args);
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1)
      << input << ": exit " << result.exitCode << "\n" << result.err.substr(0, 2000);
  if (result.exitCode == 1) {
    EXPECT_NE(result.out.find("Failed: "), std::string::npos) << input;
  }
}

const std::string bindScene = fixture("fuzz/bind_scene.dae");

// A COLLADA or glTF document through every mode: its own skeleton, then the animation
// modes against it, in both byte orders and all compressions.
void compileDocument(const std::string& document, const std::string& input) {
  TempDir dir;
  for (const std::vector<std::string>& settings : std::vector<std::vector<std::string>>{
           {"-pc"}, {"-bex", "-bitpacked", "-buffersize", "2048"}, {"-kyte", "-raw"}}) {
    std::vector<std::string> skeleton = settings;
    skeleton.insert(skeleton.end(), {"-skel", document, dir.file("s.skel"), "-jointnames", "-verbose"});
    expectCleanEnd(skeleton, input);
    if (!fs::exists(dir.file("s.skel"))) continue;
    std::vector<std::string> animation = settings;
    animation.insert(animation.end(),
                     {"-anim", document, dir.file("s.skel"), dir.file("a.anim"), "-selfadditiveanim", document,
                      dir.file("s.skel"), dir.file("self.anim"), "-stats", "-verbose"});
    expectCleanEnd(animation, input);
  }
}

TEST(CompilerFuzzRegressions, ColladaInputs) {
  // The whole-compile target runs on the same seeds and keeps its findings here too.
  for (const std::string& input : fixtureFiles("fuzz/collada")) compileDocument(input, input);
}

TEST(CompilerFuzzRegressions, GltfInputs) {
  for (const std::string& input : fixtureFiles("fuzz/gltf")) compileDocument(input, input);
}

TEST(CompilerFuzzRegressions, UserChannelInputs) {
  for (const std::string& input : fixtureFiles("fuzz/user_channels")) {
    TempDir dir;
    expectCleanEnd({"-pc", "-skel", bindScene, dir.file("s.skel"), "-userchannels", input}, input);
  }
}

TEST(CompilerFuzzRegressions, BindSkeletonInputs) {
  for (const std::string& input : fixtureFiles("fuzz/bind_skeleton")) {
    TempDir dir;
    expectCleanEnd({"-pc", "-anim", bindScene, input, dir.file("a.anim"), "-stats"}, input);
    expectCleanEnd({"-bex", "-bitpacked", "-anim", bindScene, input, dir.file("a.anim"), "-locojoint", "root"}, input);
    expectCleanEnd({"-pc", "-selfadditiveanim", bindScene, input, dir.file("a.anim")}, input);
  }
}

}  // namespace
