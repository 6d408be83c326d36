#pragma once
// The animation compiler: checks, key preparation and reduction, packing
// specs, frame sets, the binary animation and the optional statistics report.
#include <cstdint>
#include <string>
#include <vector>

#include "libzentanimtool/animation/animation_writer.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Tools {

// One compiled animation in memory: the binary file and, when asked for, the
// statistics report's text.
struct CompiledAnimation {
  std::vector<uint8_t> bytes;
  std::string statsReport;
};

// How one animation is compiled.
struct AnimationCompileSettings {
  bool bigEndian = false;             // byte order of the binary: true for bex
  bool stats = false;                 // also make the statistics report
  CompressionInfo compression;        // encodings, tolerances, evaluation buffer limit
  bool optimize = true;               // false: no weight filter and no key reduction
  float optimizerTolerance = 0.001f;  // the tolerance of key preparation and reduction
  CustomDataWriter customData;        // writes the custom data block; empty: none
};

// The whole compiler without files: every failure is raised before anything
// is returned (the settings and count checks, non-finite tolerances, keys,
// base poses or weights, and counts that a 16-bit header field cannot hold).
// The animation is taken by value and becomes the working copy: a caller's
// animation passed as it is stays untouched, one moved in is not copied.
CompiledAnimation compileAnimationToMemory(Animation animation, const Skeleton& bindSkeleton,
                                           const AnimationCompileSettings& settings);

// Writes a statistics report as outputName + ".txt"; when the file cannot be
// created prints "Error: can't open file: <name> .\n" and raises
// "libzentanimtool_animation(3991)".
void writeStatsReport(const std::string& outputName, const std::string& report);
// The first step of writeStatsReport: opens the report's file (same failure)
// for the caller to write and commit, with its binary.
void openStatsReport(OutputFile& file, const std::string& outputName);

// compileAnimationToMemory, then writes the binary animation to `output`
// (opened by the caller); with settings.stats also writes the report as
// outputName + ".txt". Both are committed together: any failure, the
// report's included, leaves both destinations as they were.
void compileAnimation(const std::string& outputName, OutputFile& output, Animation animation,
                      const Skeleton& bindSkeleton, const AnimationCompileSettings& settings);

}  // namespace Zent::Tools
