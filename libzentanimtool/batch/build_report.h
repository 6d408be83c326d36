#pragma once
// What a build did: the counts, one line per job that did not succeed, and
// the whole record as JSON (--report).
#include <string>

#include "libzentanimtool/batch/run_build.h"

namespace Zent::Batch {

struct BuildCounts {
  size_t compiled = 0, upToDate = 0, failed = 0, overLimit = 0, skipped = 0;
};

BuildCounts countOutcomes(const BuildOutcome& outcome);

// The exit status of the build: 0 when every job compiled (or was up to
// date) within its limit, EXIT_FAILED when a job failed or was skipped,
// else EXIT_OVER_LIMIT when a clip exceeded its limit.
int buildExitCode(const BuildOutcome& outcome);

// "zentanim compile" and friends use the same numbers.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_OVER_LIMIT = 3;
constexpr int EXIT_BAD_MANIFEST = 4;

// One line for a job: "compiled humanoid/walk: 1680 bytes, 16.39:1, 0.05 s".
std::string jobLine(const BuildJob& job, const JobOutcome& outcome);

// The lines of the jobs that failed, went over their limit or were skipped,
// then the counts and the time.
std::string summaryText(const BuildPlan& plan, const BuildOutcome& outcome);

// The report as one JSON document (schema in docs/manifest.md).
std::string reportJson(const BuildPlan& plan, const BuildOutcome& outcome);

}  // namespace Zent::Batch
