/*
 * Turns a manifest into a list of compile jobs with every path resolved, and reports bad inputs
 * and clashing outputs through failAt with their place in the manifest. The planner first settles
 * the output folder, then walks the rigs; each rig appends its skeleton job and after it its clip
 * jobs, which refer to the skeleton by its index in the list. Inputs are checked and claimed as
 * they are met, while outputs are only queued and are compared with the inputs and each other once
 * all rigs are done. Settings are layered from manifest to rig to clip before they become compile
 * settings.
 */
#include "libzentanimtool/batch/build_plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "libzentanimtool/core/file_system.h"

namespace Zent::Batch {
namespace {

namespace fs = std::filesystem;

// What a file is on the disk: its device and inode when it exists, else its
// absolute path with "." and ".." resolved, so that two spellings of one
// file are one.
std::string fileIdentity(const std::string& path) {
#if !defined(_WIN32)
  // stat follows symbolic links, so a link and its target, or two hard links, count as one file.
  // The prefixes "file " and "path " keep the two kinds of identity from ever matching each other.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
#endif
  // An output often does not exist yet. weakly_canonical resolves links in the part of the path
  // that exists and keeps the rest, so two routes to one folder still give the same identity.
  std::error_code error;
  fs::path absolute = fs::weakly_canonical(fs::absolute(path, error), error);
  return "path " + absolute.lexically_normal().string();
}

// A manifest's path resolved against a folder, without "." and ".." steps
// or a separator at the end.
std::string joined(const fs::path& folder, const std::string& path) {
  const fs::path relative(path);
  // An absolute path ignores the folder. With folder "a" the path "." becomes "a/" here, and the
  // next line cuts it to "a"; a bare root has no relative part and stays whole.
  fs::path result = (relative.is_absolute() || folder.empty() ? relative : folder / relative).lexically_normal();
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result.empty() ? "." : result.string();
}

// Good for one plan: plan() moves the result out. The manifest is held by reference and must
// outlive the planner.
class Planner {
 public:
  Planner(const Manifest& manifest, const PlanOptions& options) : manifest_(manifest) {
    folder_ = fs::path(manifest.path).parent_path();
    plan_.manifestPath = manifest.path;
    // A folder given in the options is relative to the working directory, one from the manifest to
    // the manifest's own folder, which is also the default.
    if (options.outputDir)
      plan_.outputDir = joined({}, *options.outputDir);
    else
      plan_.outputDir = joined(folder_, manifest.outputDir.value_or("."));
    plan_.statePath = joined(plan_.outputDir, STATE_FILE_NAME);
    // The manifest and the state file are claimed like inputs, so that no job's output can be
    // planned over them.
    claim(manifest.path, "the manifest", {1, 1, "(top level)"});
    claim(plan_.statePath, "the build's state file", {1, 1, "output_dir"});
  }

  BuildPlan plan() {
    for (const ManifestRig& rig : manifest_.rigs) planRig(rig);
    // Inputs are claimed first so that an output over any input is found,
    // whatever their order in the manifest.
    for (const PendingOutput& output : outputs_) claimOutput(output);
    return std::move(plan_);
  }

 private:
  struct PendingOutput {
    std::string path;
    std::string what;
    ManifestPlace place;
  };

  std::string input(const std::string& path, const ManifestPlace& place, const char* what) {
    const std::string resolved = joined(folder_, path);
    std::string reason;
    std::error_code error;
    // A missing file is tested first for a plain message; regularFileSize then covers what exists
    // but is not a usable regular file, with a fallback text when it gives no reason.
    if (!fs::exists(resolved, error)) reason = "No such file or directory";
    if (reason.empty() && !Tools::regularFileSize(resolved, &reason))
      reason = reason.empty() ? "cannot be read" : reason;
    if (!reason.empty()) failAt(manifest_.path, place, std::string(what) + " " + resolved + ": " + reason);
    claim(resolved, what, place);
    return resolved;
  }

  void claim(const std::string& path, const std::string& what, const ManifestPlace& place) {
    // emplace keeps the first claim of a file. Several jobs may read the same input without
    // complaint, and a clash message names its first use.
    inputs_.emplace(fileIdentity(path), Claim{path, what, place});
  }

  void claimOutput(const PendingOutput& output) {
    const std::string identity = fileIdentity(output.path);
    auto input = inputs_.find(identity);
    if (input != inputs_.end())
      failAt(manifest_.path, output.place,
             "the output " + output.path + " is the same file as " + input->second.what + " " + input->second.path);
    // When the identity is already taken, emplace leaves the map alone and returns the earlier
    // output, whose description goes into the message.
    auto [other, inserted] = outputs_by_identity_.emplace(identity, output);
    if (!inserted)
      failAt(manifest_.path, output.place,
             "the output " + output.path + " is also the output of " + other->second.what);
    std::error_code error;
    if (fs::is_directory(output.path, error))
      failAt(manifest_.path, output.place, "the output " + output.path + " is a folder");
  }

  void addOutput(const std::string& path, const std::string& what, const ManifestPlace& place) {
    outputs_.push_back({path, what, place});
  }

  void planRig(const ManifestRig& rig) {
    const ManifestSettings rigSettings = manifest_.defaults.overriddenBy(rig.defaults);
    BuildJob skeleton;
    skeleton.mode = Mode::Skeleton;
    skeleton.rig = rig.name;
    skeleton.name = rig.name;
    skeleton.document = input(rig.skeleton.source, rig.skeleton.sourcePlace, "the skeleton document");
    skeleton.output = joined(plan_.outputDir, rig.skeleton.output.value_or(rig.name + ".skel"));
    skeleton.settings = compileSettingsOf(rigSettings);
    // Statistics belong to clips, so a manifest or rig default that asks for them is switched off
    // for the skeleton.
    skeleton.settings.stats = false;
    skeleton.settings.basePoseTime = static_cast<float>(rig.skeleton.basePoseTime);
    skeleton.settings.jointNames = rig.skeleton.jointNames;
    skeleton.animation = rig.skeleton.animation;
    if (rig.skeleton.userChannels)
      skeleton.settings.userChannelFile =
          input(*rig.skeleton.userChannels, rig.skeleton.userChannelsPlace, "the user-channel file");
    addOutput(skeleton.output, "the skeleton of " + rig.name,
              rig.skeleton.output ? rig.skeleton.outputPlace : rig.place);
    // Taken before the push, so it is the skeleton's own index. Clips store the index and not a
    // pointer because later pushes may move the jobs, and it is always lower than theirs.
    const size_t skeletonJob = plan_.jobs.size();
    plan_.jobs.push_back(std::move(skeleton));

    // Filled before the clips are planned, so a clip may name a base that is listed after it. The
    // pointers refer to the manifest's own clips.
    std::map<std::string, const ManifestClip*> clipsByName;
    for (const ManifestClip& clip : rig.clips) clipsByName.emplace(clip.name, &clip);
    for (const ManifestClip& clip : rig.clips) {
      const ManifestSettings settings = rigSettings.overriddenBy(clip.settings);
      BuildJob job;
      // selfAdditive wins when a clip also names a base.
      job.mode = clip.selfAdditive ? Mode::SelfAdditive : clip.additiveBase ? Mode::Additive : Mode::Animation;
      job.rig = rig.name;
      job.name = rig.name + "/" + clip.name;
      job.document = input(clip.source, clip.sourcePlace, "the clip document");
      job.settings = compileSettingsOf(settings);
      // The budget concerns clips: the skeleton is compiled as before.
      if (settings.errorBudget.value) {
        const ManifestErrorBudget& given = *settings.errorBudget.value;
        ErrorBudget budget;
        budget.maxError = given.maxError;
        budget.shell = given.shell.value_or(1.0);
        budget.userChannelError = given.userChannelError;
        for (const auto& [joint, limit] : given.joints) budget.jointErrors.push_back({joint, limit});
        job.settings.errorBudget = std::move(budget);
      }
      job.animation = clip.animation;
      if (job.mode == Mode::Additive) {
        // at() throws for an unknown name, so the base has to be a clip of the same rig. Its
        // source needs no input() call here, as the loop makes one when it plans the base clip
        // itself.
        const ManifestClip& base = *clipsByName.at(*clip.additiveBase);
        job.baseDocument = joined(folder_, base.source);
        job.baseAnimation = base.animation;
      }
      // Rig "hero" with clip "run" gives hero/run.anim in the output folder by default, and
      // hero/run.anim.txt for its statistics.
      job.output = joined(plan_.outputDir, clip.output.value_or(rig.name + "/" + clip.name + ".anim"));
      if (job.settings.stats) job.statsOutput = job.output + ".txt";
      if (settings.maxError.value) {
        job.limit = AccuracyLimit{*settings.maxError.value, settings.shell.value.value_or(1.0)};
      }
      job.skeletonJob = skeletonJob;
      // A clash is reported at the clip's output entry if it has one, else at the clip, since the
      // default name comes from there.
      const ManifestPlace& outputPlace = clip.output ? clip.outputPlace : clip.place;
      addOutput(job.output, "the clip " + job.name, outputPlace);
      if (!job.statsOutput.empty()) addOutput(job.statsOutput, "the statistics of " + job.name, outputPlace);
      plan_.jobs.push_back(std::move(job));
    }
  }

  struct Claim {
    std::string path;
    std::string what;
    ManifestPlace place;
  };

  const Manifest& manifest_;
  fs::path folder_;
  BuildPlan plan_;
  // Both maps are keyed by fileIdentity, not by the path as written.
  std::map<std::string, Claim> inputs_;
  std::vector<PendingOutput> outputs_;
  std::map<std::string, PendingOutput> outputs_by_identity_;
};

}  // namespace

CompileSettings compileSettingsOf(const ManifestSettings& settings) {
  CompileSettings compile;
  const std::string platform = settings.platform.value.value_or("pc");
  // Any other name falls back to Pc, and an unknown compression below to Default, without an
  // error.
  compile.platform = platform == "bex"     ? Platform::Bex
                     : platform == "kyte"  ? Platform::Kyte
                     : platform == "vemba" ? Platform::Vemba
                                           : Platform::Pc;
  const std::string compression = settings.compression.value.value_or("default");
  compile.compression = compression == "bitpacked" ? Compression::Bitpacked
                        : compression == "raw"     ? Compression::Raw
                                                   : Compression::Default;
  // The tolerances are set only when given; otherwise the defaults of CompileSettings stand.
  if (settings.tolerance.value) compile.tolerance = static_cast<float>(*settings.tolerance.value);
  if (settings.optimizerTolerance.value)
    compile.optimizerTolerance = static_cast<float>(*settings.optimizerTolerance.value);
  compile.optimize = settings.optimize.value.value_or(true);
  // The buffer size only means something for BEX; elsewhere it would only
  // add the compiler's warning.
  if (settings.bufferSize.value && compile.platform == Platform::Bex) compile.bufferSize = *settings.bufferSize.value;
  compile.locomotionJoint = settings.locomotionJoint.value.value_or("");
  compile.stats = settings.stats.value.value_or(false);
  compile.excludedJoints = settings.exclude.value.value_or(std::vector<std::string>{});
  return compile;
}

BuildPlan planBuild(const Manifest& manifest, const PlanOptions& options) { return Planner(manifest, options).plan(); }

}  // namespace Zent::Batch
