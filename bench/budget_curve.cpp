// Size against measured error on one take: the error budget at a list of
// budgets, and the command line's settings (-optimizertolerance with the
// default encodings, -bitpacked -tolerance t -optimizertolerance t) for
// comparison. Every file is measured by the accuracy check.
//
//   budget_curve <document> <shell> [budget...]
//
// prints one CSV line per file: kind,setting,shell,bytes,error,joint,frame,
// cpu_seconds,compiles. The CPU time of one default compile of the same
// document is printed as kind "reference".
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "zentanim/compile.h"
#include "zentanim/sampler.h"

namespace {

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Take {
  std::string document;
  std::vector<uint8_t> skeletonBytes;
  Zent::Tools::Skeleton bind;
  Zent::Sampling::Skeleton skeleton;
  std::unique_ptr<Zent::Check::SourceDocument> source;
};

void report(Take& take, const char* kind, const std::string& setting, double shell,
            const Zent::CompileResult& result, double seconds) {
  if (!result) {
    std::printf("%s,%s,%g,failed,%s,,,%.4f,\n", kind, setting.c_str(), shell, result.identifier.c_str(), seconds);
    return;
  }
  Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(result.bytes.data(), result.bytes.size(), take.skeleton);
  const Zent::Check::CheckInputs inputs{take.bind, take.skeleton, clip.clip, *take.source, nullptr,
                                        Zent::Check::ClipKind::Absolute, shell};
  const Zent::Check::Accuracy accuracy = Zent::Check::measureAccuracy(inputs, result.bytes.size());
  const auto& worst = accuracy.jointErrors[accuracy.worstJoint];
  std::printf("%s,%s,%g,%zu,%.6g,%s,%u,%.4f,%u\n", kind, setting.c_str(), shell, result.bytes.size(),
              accuracy.maxObject.max, worst.name.c_str(), worst.object.frame, seconds,
              result.budget ? result.budget->compiles : 0u);
  std::fflush(stdout);
}

Zent::CompileResult timedCompile(const Take& take, const Zent::CompileSettings& settings, double& seconds) {
  const double start = cpuSeconds();
  Zent::CompileResult result =
      Zent::compileAnimation(Zent::Source::file(take.document),
                             Zent::Source::memory(take.skeletonBytes.data(), take.skeletonBytes.size()), settings);
  seconds = cpuSeconds() - start;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <document> <shell> [budget...]\n", argv[0]);
    return 2;
  }
  Take take;
  take.document = argv[1];
  const double shell = std::atof(argv[2]);
  std::vector<double> budgets;
  for (int i = 3; i < argc; ++i) budgets.push_back(std::atof(argv[i]));
  if (budgets.empty()) budgets = {0.005, 0.0075, 0.01, 0.015, 0.02, 0.03, 0.05, 0.075, 0.1};

  Zent::CompileSettings defaults;
  Zent::CompileResult skeleton = Zent::compileSkeleton(Zent::Source::file(take.document), defaults);
  if (!skeleton) {
    std::fprintf(stderr, "%s%s\n", skeleton.explanation.c_str(), skeleton.identifier.c_str());
    return 1;
  }
  take.skeletonBytes = skeleton.bytes;
  Zent::Tools::readSkeletonBinary(take.skeletonBytes.data(), take.skeletonBytes.size(), take.bind);
  take.skeleton = Zent::Sampling::loadSkeleton(take.skeletonBytes.data(), take.skeletonBytes.size()).skeleton;
  take.source = std::make_unique<Zent::Check::SourceDocument>(take.document, "", take.bind,
                                                               "Failed to load source animation file: ", "check(22)");

  std::printf("kind,setting,shell,bytes,error,joint,frame,cpu_seconds,compiles\n");
  double seconds = 0;
  // The reference time: the fastest of a few default compiles.
  double fastest = 1e30;
  for (int i = 0; i < 5; ++i) {
    timedCompile(take, defaults, seconds);
    fastest = std::min(fastest, seconds);
  }
  std::printf("reference,default,%g,,,,,%.4f,\n", shell, fastest);

  for (double budget : budgets) {
    Zent::CompileSettings settings;
    settings.errorBudget = Zent::ErrorBudget{budget, shell, std::nullopt, {}};
    Zent::CompileResult result = timedCompile(take, settings, seconds);
    report(take, "budget", std::to_string(budget), shell, result, seconds);
  }
  for (float tolerance : {0.0002f, 0.0005f, 0.001f, 0.002f, 0.005f, 0.01f}) {
    Zent::CompileSettings settings;
    settings.optimizerTolerance = tolerance;
    Zent::CompileResult result = timedCompile(take, settings, seconds);
    report(take, "default", "-optimizertolerance " + std::to_string(tolerance), shell, result, seconds);
  }
  for (float tolerance : {0.0002f, 0.0005f, 0.001f, 0.002f, 0.005f, 0.01f}) {
    Zent::CompileSettings settings;
    settings.compression = Zent::Compression::Bitpacked;
    settings.tolerance = tolerance;
    settings.optimizerTolerance = tolerance;
    Zent::CompileResult result = timedCompile(take, settings, seconds);
    report(take, "bitpacked", "-tolerance " + std::to_string(tolerance), shell, result, seconds);
  }
  return 0;
}
