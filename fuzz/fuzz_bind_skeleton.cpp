// A binary skeleton as the bind skeleton of the compiler's animation modes: the
// skeleton reader, then extraction of a fixed small scene (bind_scene.dae)
// against it, its self-additive form and the compilation with the statistics
// report. Seeds are that scene compiled by -skel, so the joint name hashes
// match and the fuzzer starts from skeletons the animation really binds to.
#include <exception>
#include <string>

#include "fuzz_support.h"
#include "libzentanimtool/animation/compile_animation.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/skeleton/skeleton_binary.h"
#include "libzentanimtool/extract/additive_animation.h"
#include "libzentanimtool/extract/animation_extraction.h"
#include "libzentanimtool/scene/document.h"
#include "libzentanimtool/import/collada/collada_reader.h"
#include "libzentanimtool/extract/skeleton_extraction.h"

namespace {

struct BindScene {
  Zent::Scene::Document document;
  Zent::Tools::Skeleton skeleton;
  Zent::Tools::HashList hashes;
  bool loaded = false;

  BindScene() {
    if (!Zent::Collada::loadColladaDocument(ZENT_FUZZ_BIND_SCENE, document)) return;
    skeleton = Zent::Extract::extractSkeletonFromDocument(document, {}, hashes).skeleton;
    loaded = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  static BindScene scene;
  static const std::string output = ZentFuzz::temporaryPath(".anim");
  // The statistics report lands beside the output; registered for removal.
  static const std::string report = ZentFuzz::temporaryPath(".anim.txt");
  if (!scene.loaded) __builtin_trap();  // the target is broken, not the input
  try {
    Zent::Tools::Skeleton bind;
    Zent::Tools::HashList hashes;
    Zent::Tools::readSkeletonBinary(data, size, bind);
    // Half of the inputs ask for the locomotion delta of the bind skeleton's
    // locomotion joint, whatever its index.
    Zent::Extract::ExtractionSettings extraction;
    if (size % 2 == 1) extraction.locomotionJoint = "locomotion";
    Zent::Tools::Animation animation =
        Zent::Extract::extractAnimation(scene.document, bind, scene.skeleton, extraction, hashes);
    Zent::Extract::buildAdditiveAnimation(animation, animation, bind, true);

    Zent::Tools::AnimationCompileSettings settings;
    settings.bigEndian = size % 3 == 1;
    settings.stats = true;
    settings.compression.maxEvalBufferSize = size % 3 == 0 ? 0 : 1024;
    if (size % 4 >= 2)
      settings.compression.compressionTypes =
          Zent::Tools::PerKind<uint32_t>::all(Zent::Tools::COMPRESSION_TYPE_BITPACKED);
    Zent::Tools::OutputFile file;
    file.openOrRaise(output);
    Zent::Tools::compileAnimation(output, file, animation, bind, settings);
  } catch (const std::exception&) {
  }
  return 0;
}
