#pragma once
// The compiler's modes on files: each creates its output first (so a failure
// leaves the destination as it was), compiles in memory, then puts the binary
// and, with settings.stats, outputPath + ".txt" in place together.
#include <string>

#include "libzentanimtool/core/hash_list.h"
#include "zentanim/compile.h"

namespace Zent::Compiler {

// -skel
void compileSkeleton(const std::string& documentPath, const std::string& outputPath, const CompileSettings& settings,
                     Tools::HashList& hashes);
// -anim
void compileAnimationMode(const std::string& documentPath, const std::string& skeletonPath,
                          const std::string& outputPath, const CompileSettings& settings, Tools::HashList& hashes);
// -additiveanim, and -selfadditiveanim with base = animation and selfAdditive.
void compileAdditiveAnimationMode(const std::string& basePath, const std::string& documentPath,
                                  const std::string& skeletonPath, const std::string& outputPath, bool selfAdditive,
                                  const CompileSettings& settings, Tools::HashList& hashes);

}  // namespace Zent::Compiler
