// The compiler's own modes on an arbitrary COLLADA document, in-process: -skel
// compiles the bind skeleton, then -anim and -selfadditiveanim compile the same
// document against it, with the statistics report. The input's size picks the
// platform's byte order and the compression, so every encoding is reached.
#include <exception>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libzentanimtool/core/hash_list.h"
#include "libzentanimtool/pipeline/compile_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZentFuzz::beginInput();
  const std::string document = ZentFuzz::writeTemporaryFile(data, size, ".dae");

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
    const Zent::Source source = Zent::Source::file(document);
    const std::vector<uint8_t> skeletonBytes = Zent::Pipeline::compileSkeletonBytes(source, settings, hashes);
    const Zent::Source skeleton = Zent::Source::memory(skeletonBytes.data(), skeletonBytes.size());
    Zent::Pipeline::compileAnimationBytes(source, skeleton, settings, hashes);
    Zent::Pipeline::compileAdditiveAnimationBytes(source, source, skeleton, true, settings, hashes);
  } catch (const std::exception&) {
  }
  return 0;
}
