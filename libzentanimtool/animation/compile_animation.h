#pragma once
// The animation compiler: checks, key preparation and reduction, packing
// specs, frame sets, the binary animation and the optional statistics report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/animation/animation_writer.h"
#include "libzentanimtool/animation/key_reduction.h"
#include "libzentanimtool/core/animation.h"
#include "libzentanimtool/core/compression_info.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/core/skeleton.h"

namespace Zent::Tools {

// What a compile within an error budget measured on the file it chose.
struct BudgetSummary {
  double worstError = 0.0;            // largest object-space error
  std::string worstJoint;             // where: joint name and frame
  uint32_t worstFrame = 0;
  double worstUserChannelError = 0.0;
  std::string worstUserChannel;
  uint32_t worstUserChannelFrame = 0;
  PerKind<uint32_t> compressionTypes;  // the encoding chosen for each kind
  uint32_t compiles = 0;               // candidates compiled and measured
};

// One compiled animation in memory: the binary file and, when asked for, the
// statistics report's text.
struct CompiledAnimation {
  std::vector<uint8_t> bytes;
  std::string statsReport;
  std::optional<BudgetSummary> budget;
};

// What a compile chosen track by track (the error budget's search) sets
// beyond CompressionInfo: its own tolerance for every track in bind-pose
// removal, constant detection and key reduction (each list as long as the
// channel count of its kind; the reduction is reduceKeyListBySearch), and
// packing specs searched over the keys that key reduction keeps rather than
// over all keys. A bit-packing tolerance that no packing spec meets is
// widened until one does (the caller measures what is stored) instead of
// failing. The command line never uses this: it has one optimizer tolerance.
struct TrackCompileOptions {
  TrackTolerances reduction;
  bool specsFromKeptKeys = true;
};

// How one animation is compiled.
struct AnimationCompileSettings {
  bool bigEndian = false;             // byte order of the binary: true for bex
  bool stats = false;                 // also make the statistics report
  CompressionInfo compression;        // encodings, tolerances, evaluation buffer limit
  bool optimize = true;               // false: no weight filter and no key reduction
  float optimizerTolerance = 0.001f;  // the tolerance of key preparation and reduction
  CustomDataWriter customData;        // writes the custom data block; empty: none
  // Per-track tolerances instead of optimizerTolerance (which then only
  // decides the half-turn warning); a reduction list of the wrong length or
  // with a tolerance that is not finite raises "libzentanimtool_animation(2893)".
  std::optional<TrackCompileOptions> tracks;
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
