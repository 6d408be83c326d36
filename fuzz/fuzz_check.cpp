// zentanimcheck's measure and reports on arbitrary animation files against a
// fixed source: the small scene bind_scene.dae and its own skeleton, as the
// check loads them. An input that loads as a clip of that skeleton is
// measured against the scene, plain and as additive on the scene as its own
// base, at a shell distance taken from its first byte, and all three reports
// are made each time. Seeds are that scene compiled
// by -anim in every encoding.
#include <exception>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "libzentanimtool/check/accuracy.h"
#include "libzentanimtool/check/reference.h"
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
  std::optional<Zent::Check::Reference> plain, additive;

  Source() {
    try {
      Zent::Tools::HashList hashes;
      skeletonFile = Zent::Pipeline::compileSkeletonBytes(Zent::Source::file(ZENT_FUZZ_BIND_SCENE), {}, hashes);
      Zent::Tools::readSkeletonBinary(skeletonFile.data(), skeletonFile.size(), bind);
      skeleton = Zent::Sampling::loadSkeleton(skeletonFile.data(), skeletonFile.size());
      plain = Zent::Check::loadReference(ZENT_FUZZ_BIND_SCENE, "", bind);
      additive = Zent::Check::loadReference(ZENT_FUZZ_BIND_SCENE, ZENT_FUZZ_BIND_SCENE, bind);
    } catch (const std::exception&) {
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  static const Source source;
  if (!source.plain || !source.additive || !source.skeleton.ok()) __builtin_trap();  // the target is broken
  const Zent::Sampling::ClipResult clip = Zent::Sampling::loadClip(data, size, source.skeleton.skeleton);
  if (!clip.ok()) return 0;
  const double shell = size > 0 ? 0.01 * (1 + data[0]) : 1.0;
  for (const Zent::Check::Reference* reference : {&*source.plain, &*source.additive}) {
    try {
      const Zent::Check::Accuracy accuracy =
          Zent::Check::measureAccuracy(*reference, source.bind, source.skeleton.skeleton, clip.clip, shell, size);
      const Zent::Check::ReportContext context{"fuzz.anim", "bind_scene.dae",
                                               reference->base ? "bind_scene.dae" : "",
                                               size % 2 == 0 ? std::optional<double>(0.01) : std::nullopt};
      Zent::Check::textReport(accuracy, context);
      Zent::Check::jsonReport(accuracy, context);
      Zent::Check::svgReport(accuracy, context);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
