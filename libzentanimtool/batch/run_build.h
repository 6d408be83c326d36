#pragma once
// Running a build plan: the skeletons first, then the clips, each job on
// one of a pool of threads; a job whose output is up to date is not run
// again. Every output is written all or nothing: a failed job leaves its
// destination as it was, and the other jobs go on. The state file records
// what each output was made from (see build_state.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libzentanimtool/batch/build_plan.h"

namespace Zent::Batch {

enum class JobStatus {
  Compiled,   // compiled and written (and within its accuracy limit)
  UpToDate,   // nothing changed since the output was made
  Failed,     // the compile, the check or the writing failed; the destination is as it was
  OverLimit,  // compiled, but the check measured more than its limit; the destination is as it was
  Skipped,    // not run: the rig's skeleton failed
};

const char* statusName(JobStatus status);  // "compiled", "up_to_date", "failed", "over_limit", "skipped"

struct CheckResult {
  double maxError = 0.0;
  double shell = 1.0;
  double worstError = 0.0;
  std::string worstJoint;
  uint32_t worstFrame = 0;
  double worstTime = 0.0;
  bool passed = false;
};

struct JobOutcome {
  JobStatus status = JobStatus::Failed;
  uint64_t bytes = 0;
  uint64_t rawBytes = 0;  // clips: what they would take uncompressed
  double seconds = 0.0;   // this run's time for the job
  std::optional<CheckResult> check;
  std::string identifier;   // failed: the fixed identifier, e.g. "animation(454)"
  std::string explanation;  // failed: the explanatory lines
  std::string reason;       // failed: why, in the reader's or the system's words
  std::vector<std::string> warnings;
  bool recorded = true;  // false: an input changed while the job ran; it runs again next time
};

struct BuildOptions {
  unsigned jobs = 0;         // threads; 0: one per core this process may run on
  bool force = false;        // rebuild every output
  std::string toolIdentity;  // changes every description: a new tool rebuilds everything
};

// What a build reports while it runs; every call comes from the thread that
// called runBuild.
class BuildObserver {
 public:
  virtual ~BuildObserver() = default;
  virtual void jobStarted(size_t /*job*/) {}
  virtual void jobFinished(size_t /*job*/, const JobOutcome& /*outcome*/) {}
  // About every 100 ms while jobs run, for a clock on a progress line.
  virtual void tick() {}
};

struct BuildOutcome {
  std::vector<JobOutcome> jobs;  // in plan order
  double seconds = 0.0;
  unsigned threads = 1;
  std::string stateProblem;  // why the state file could not be read or written, if it could not
};

BuildOutcome runBuild(const BuildPlan& plan, const BuildOptions& options, BuildObserver& observer);

// Cores this process may run on (its CPU affinity where the system tells).
unsigned availableCores();

// The version and, where the system tells, the build id the linker gave the
// running program: an output made by another build of the tool is rebuilt.
std::string toolIdentity();

}  // namespace Zent::Batch
