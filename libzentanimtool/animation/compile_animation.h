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

// The whole compiler without files: every failure is raised before anything
// is returned (the settings and count checks, non-finite tolerances, keys,
// base poses or weights, and counts that a 16-bit header field cannot hold).
CompiledAnimation compileAnimationToMemory(const Animation& animation, const Skeleton& bindSkeleton, bool bigEndian,
                                           bool makeStats, const CompressionInfo& info, bool optimize,
                                           float optimizerTolerance, CustomDataWriter customDataWriter = nullptr,
                                           void* context = nullptr);

// Writes a statistics report as outputName + ".txt"; when the file cannot be
// created prints "Error: can't open file: <name> .\n" and raises
// "libzentanimtool_animation(3991)".
void writeStatsReport(const std::string& outputName, const std::string& report);

// compileAnimationToMemory, then writes the binary animation to `output`
// (opened by the caller) and commits it; with writeStats also writes and
// commits the report. Every failure except that of the report is raised before
// anything is written.
void compileAnimation(const std::string& outputName, OutputFile& output, const Animation& animation,
                      const Skeleton& bindSkeleton, bool bigEndian, bool writeStats, const CompressionInfo& info,
                      bool optimize, float optimizerTolerance, CustomDataWriter customDataWriter = nullptr,
                      void* context = nullptr);

}  // namespace Zent::Tools
