#pragma once
// A build manifest: rigs with their skeleton and their clips, with settings
// given once for all (defaults), per rig (its defaults) and per clip. The
// schema is documented in docs/manifest.md; parseManifest checks all of it
// before anything is compiled.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Zent::Batch {

// A setting as one level of the manifest gives it: not at all (the level
// above decides), as null (back to the compiler's default), or a value.
template <class T>
struct Setting {
  bool given = false;
  std::optional<T> value;

  static Setting of(T v) { return {true, std::move(v)}; }
};

// An error budget for a clip: the compile searches the smallest file in
// which no point at `shell` from a joint moves more than `maxError` (or the
// joint's own limit), and no user channel more than `userChannelError`.
struct ManifestErrorBudget {
  double maxError = 0.0;
  std::optional<double> shell;                         // else 1
  std::optional<double> userChannelError;              // else maxError
  std::vector<std::pair<std::string, double>> joints;  // joint name, its limit
};

// Settings that may be given at every level; a clip's value wins over its
// rig's, which wins over the manifest's defaults. What no level gives takes
// the compiler's default.
struct ManifestSettings {
  Setting<std::string> platform;     // "pc", "bex", "kyte", "vemba"
  Setting<std::string> compression;  // "default", "bitpacked", "raw"
  Setting<double> tolerance;
  Setting<double> optimizerTolerance;
  Setting<bool> optimize;
  Setting<uint32_t> bufferSize;
  Setting<std::string> locomotionJoint;
  Setting<bool> stats;
  Setting<std::vector<std::string>> exclude;
  Setting<double> maxError;  // accuracy limit checked after the compile
  Setting<double> shell;
  Setting<ManifestErrorBudget> errorBudget;  // the search of the smallest file within it

  // The settings of `over` that are given replace those of this.
  ManifestSettings overriddenBy(const ManifestSettings& over) const;
};

// Where a value is written in the manifest, for messages: the manifest's
// path, line and column, and its place in the document.
struct ManifestPlace {
  size_t line = 1;
  size_t column = 1;
  std::string path;  // "rigs[0].clips[2].source"
};

struct ManifestSkeleton {
  std::string source;  // as written (relative to the manifest's folder)
  ManifestPlace sourcePlace;
  std::optional<std::string> output;  // relative to the output folder
  ManifestPlace outputPlace;
  std::optional<std::string> userChannels;
  ManifestPlace userChannelsPlace;
  bool jointNames = false;
  double basePoseTime = 0.0;
  std::string animation;  // whose pose at basePoseTime; empty: the default
};

struct ManifestClip {
  std::string name;
  ManifestPlace place;  // of the clip's object
  std::string source;
  ManifestPlace sourcePlace;
  std::optional<std::string> output;
  ManifestPlace outputPlace;
  std::string animation;
  std::optional<std::string> additiveBase;  // the name of another clip of the rig
  ManifestPlace additiveBasePlace;
  bool selfAdditive = false;
  ManifestSettings settings;  // the clip's own overrides
};

struct ManifestRig {
  std::string name;
  ManifestPlace place;
  ManifestSkeleton skeleton;
  ManifestSettings defaults;  // the rig's, over the manifest's
  std::vector<ManifestClip> clips;
};

struct Manifest {
  std::string path;                      // as given
  std::optional<std::string> outputDir;  // relative to the manifest's folder
  ManifestSettings defaults;
  std::vector<ManifestRig> rigs;
};

// What is wrong with a manifest, as one line: "<file>:<line>:<column>:
// <place>: <what>".
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void failAt(const std::string& manifestPath, const ManifestPlace& place, const std::string& what);

// Parses and checks the text of the manifest at `path`: JSON syntax, known
// keys, value types and ranges, required members, unique names, additive
// bases that name a clip of the rig and form no cycle. Throws ManifestError.
// Files are not looked at here (see build_plan.h).
Manifest parseManifest(const std::string& text, const std::string& path);

// Reads the manifest file and parses it; a file that cannot be read is a
// ManifestError too.
Manifest readManifest(const std::string& path);

}  // namespace Zent::Batch
