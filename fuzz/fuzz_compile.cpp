// The compiler's own modes on an arbitrary COLLADA document, in-process: -skel
// writes the bind skeleton, then -anim and -selfadditiveanim compile the same
// document against it, with the statistics report. The input's size picks the
// platform's byte order and the compression, so every encoding is reached.
#include <exception>
#include <string>

#include "fuzz_support.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  const std::string document = ZentFuzz::writeTemporaryFile(data, size, ".dae");
  static const std::string skeleton = ZentFuzz::temporaryPath(".skel");
  static const std::string animation = ZentFuzz::temporaryPath(".anim");
  static const std::string report = ZentFuzz::temporaryPath(".anim.txt");
  static const std::string additive = ZentFuzz::temporaryPath(".additive.anim");
  static const std::string additiveReport = ZentFuzz::temporaryPath(".additive.anim.txt");

  const bool bigEndian = size % 2 == 1;
  Zent::CompileSettings settings;
  settings.platform = bigEndian ? Zent::Platform::Bex : Zent::Platform::Kyte;
  const Zent::Compression compressions[3] = {Zent::Compression::Default, Zent::Compression::Bitpacked,
                                             Zent::Compression::Raw};
  settings.compression = compressions[size / 2 % 3];
  if (bigEndian) settings.bufferSize = 2048;
  settings.jointNames = true;
  settings.stats = true;

  try {
    Zent::Tools::HashList hashes;
    Zent::Compiler::compileSkeleton(document, skeleton, settings, hashes);
    Zent::Compiler::compileAnimationMode(document, skeleton, animation, settings, hashes);
    Zent::Compiler::compileAdditiveAnimationMode(document, document, skeleton, additive, true, settings, hashes);
  } catch (const std::exception&) {
  }
  return 0;
}
