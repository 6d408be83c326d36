#pragma once
// A manifest turned into jobs: one skeleton per rig and one animation per
// clip, each with its files resolved and its settings merged. Planning
// checks the files: every input must be a readable file, and no output may
// be an input, the manifest, the build's state file or another output.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/batch/manifest.h"
#include "libzentanimtool/pipeline/settings_json.h"
#include "zentanim/compile.h"

namespace Zent::Batch {

using Pipeline::Mode;

// The accuracy a clip must keep: the check's largest object-space error at
// the shell distance.
struct AccuracyLimit {
  double maxError = 0.0;
  double shell = 1.0;
};

struct BuildJob {
  Mode mode = Mode::Skeleton;
  std::string rig;
  std::string name;           // the rig's name for its skeleton, "<rig>/<clip>" for a clip
  std::string document;       // the paths as they are opened
  std::string baseDocument;   // additive clips
  std::string animation;      // the document's clip (see CompileSettings::animation); empty: its default
  std::string baseAnimation;  // the base document's clip
  std::string output;
  std::string statsOutput;  // output + ".txt" with stats; empty otherwise
  CompileSettings settings;
  std::optional<AccuracyLimit> limit;
  size_t skeletonJob = 0;  // clips: the job of the rig's skeleton
};

struct BuildPlan {
  std::string manifestPath;
  std::string outputDir;
  std::string statePath;       // where the build keeps what each output was made from
  std::vector<BuildJob> jobs;  // in manifest order: each rig's skeleton, then its clips
};

struct PlanOptions {
  std::optional<std::string> outputDir;  // instead of the manifest's output_dir (relative to the working folder)
};

// The name of the state file in the output folder.
constexpr const char* STATE_FILE_NAME = ".zentanim-state.json";

// Throws ManifestError (naming the manifest's place) for a missing or
// unreadable input and for outputs that collide.
BuildPlan planBuild(const Manifest& manifest, const PlanOptions& options = {});

// The settings of a job as the manifest's levels give them.
CompileSettings compileSettingsOf(const ManifestSettings& settings);

}  // namespace Zent::Batch
