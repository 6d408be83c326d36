// zentanimcheck's measure and reports on arbitrary animation files against a
// fixed source: the small scene bind_scene.dae and its own skeleton, as the
// check loads them. An input that loads as a clip of that skeleton is
// measured against the scene as an absolute clip, as additive on the scene as
// its own base and as self-additive, at a shell distance taken from its first
// byte, and all three reports are made each time. Seeds are that scene compiled
// by -anim in every encoding.
#include <exception>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/source_document.h"
#include "libzentanimtool/check/report.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "zentanim/sampler.h"

namespace {

struct Source {
  std::vector<uint8_t> skeletonFile;
  Zent::Tools::Skeleton bind;
  Zent::Sampling::SkeletonResult skeleton;
  std::optional<Zent::Check::SourceDocument> document, base;

  Source() {
    try {
      Zent::Tools::HashList hashes;
      skeletonFile = Zent::Pipeline::compileSkeletonBytes(Zent::Source::file(ZENT_FUZZ_BIND_SCENE), {}, hashes);
      Zent::Tools::readSkeletonBinary(skeletonFile.data(), skeletonFile.size(), bind);
      skeleton = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
      document.emplace(ZENT_FUZZ_BIND_SCENE, "", bind, "Failed to load source animation file: ", "check(22)");
      base.emplace(ZENT_FUZZ_BIND_SCENE, "", bind, "Failed to load base animation file: ", "check(23)");
    } catch (const std::exception&) {
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  static Source source;
  if (!source.document || !source.base || !source.skeleton.ok()) __builtin_trap();  // the target is broken
  const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(data, size, source.skeleton.skeleton);
  if (!clip.ok()) return 0;
  const double shell = size > 0 ? 0.01 * (1 + data[0]) : 1.0;
  for (Zent::Check::ClipKind kind : {Zent::Check::ClipKind::Absolute, Zent::Check::ClipKind::Additive,
                                     Zent::Check::ClipKind::SelfAdditive}) {
    try {
      const Zent::Check::CheckInputs inputs{source.bind, source.skeleton.skeleton, clip.clip, *source.document,
                                            kind == Zent::Check::ClipKind::Additive ? &*source.base : nullptr, kind,
                                            shell};
      const Zent::Check::Accuracy accuracy = Zent::Check::measureAccuracy(inputs, size);
      const Zent::Check::ReportContext context{"fuzz.anim",
                                               "bind_scene.dae",
                                               kind == Zent::Check::ClipKind::Additive ? "bind_scene.dae" : "",
                                               size % 2 == 0 ? std::optional<double>(0.01) : std::nullopt,
                                               size % 3 == 0 ? std::optional<double>(0.1) : std::nullopt,
                                               size % 5 == 0 ? std::optional<double>(0.5) : std::nullopt};
      Zent::Check::textReport(accuracy, context);
      Zent::Check::jsonReport(accuracy, context);
      Zent::Check::svgReport(accuracy, context);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
