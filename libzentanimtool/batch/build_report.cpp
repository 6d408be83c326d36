/*
 * Turns the outcome of a build into an exit status, readable text and a JSON record. countOutcomes
 * tallies the jobs by status, and the exit code, the summary and the report all take their numbers
 * from that tally, so they agree. jobLine words a single job, and summaryText reuses it for the
 * jobs that did not succeed. summaryText and reportJson pair plan.jobs[j] with outcome.jobs[j] by
 * index, so the outcome must hold an entry for each planned job, in the plan's order.
 */
#include "libzentanimtool/batch/build_report.h"

#include <nlohmann/json.hpp>

#include "libzentanimtool/core/messages.h"

namespace Zent::Batch {
namespace {

// Without a newline, find gives npos and substr keeps the whole text.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line;
}

// Why a job failed, in one line: the reason, the explanation and the
// identifier, whichever there are.
std::string failureText(const JobOutcome& outcome) {
  // Empty parts are passed over and the rest joined with "; ". A reason "no mesh\nsee log", an
  // explanation "a\nb\n" and an identifier "X" give "no mesh; a b; Failed: X".
  std::string text;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    text += (text.empty() ? "" : "; ") + part;
  };
  add(firstLine(outcome.reason));
  // Trailing newlines go before the inner ones become spaces; in the other order the text would
  // end in blanks.
  std::string explanation = outcome.explanation;
  while (!explanation.empty() && explanation.back() == '\n') explanation.pop_back();
  for (size_t at; (at = explanation.find('\n')) != std::string::npos;) explanation[at] = ' ';
  add(explanation);
  if (!outcome.identifier.empty()) add("Failed: " + outcome.identifier);
  return text;
}

// Raw size over compiled size, with the leading comma jobLine needs: 3000 raw bytes and 1200
// compiled give ", 2.50:1". A zero on either side gives an empty text, which also avoids dividing
// by zero.
std::string ratioText(const JobOutcome& outcome) {
  if (outcome.rawBytes == 0 || outcome.bytes == 0) return "";
  std::string text;
  Tools::appendFormat(text, ", %.2f:1", static_cast<double>(outcome.rawBytes) / static_cast<double>(outcome.bytes));
  return text;
}

}  // namespace

BuildCounts countOutcomes(const BuildOutcome& outcome) {
  BuildCounts counts;
  for (const JobOutcome& job : outcome.jobs) {
    // There is no default case: a new status would be counted nowhere, and buildExitCode would not
    // see it, until it gets a case here.
    switch (job.status) {
      case JobStatus::Compiled:
        ++counts.compiled;
        break;
      case JobStatus::UpToDate:
        ++counts.upToDate;
        break;
      case JobStatus::Failed:
        ++counts.failed;
        break;
      case JobStatus::OverLimit:
        ++counts.overLimit;
        break;
      case JobStatus::Skipped:
        ++counts.skipped;
        break;
    }
  }
  return counts;
}

int buildExitCode(const BuildOutcome& outcome) {
  const BuildCounts counts = countOutcomes(outcome);
  // Failed and skipped jobs outrank exceeded limits: one failed job and two over their limit give
  // 1, not 3.
  if (counts.failed || counts.skipped) return EXIT_FAILED;
  if (counts.overLimit) return EXIT_OVER_LIMIT;
  return 0;
}

std::string jobLine(const BuildJob& job, const JobOutcome& outcome) {
  std::string line = std::string(statusName(outcome.status)) + " " + job.name;
  switch (outcome.status) {
    case JobStatus::Compiled:
    case JobStatus::UpToDate:
      Tools::appendFormat(line, ": %llu bytes%s", static_cast<unsigned long long>(outcome.bytes),
                          ratioText(outcome).c_str());
      if (outcome.check)
        Tools::appendFormat(line, ", worst error %.6g (limit %.6g)", outcome.check->worstError,
                            outcome.check->maxError);
      if (outcome.status == JobStatus::Compiled) Tools::appendFormat(line, ", %.2f s", outcome.seconds);
      break;
    case JobStatus::OverLimit:
      // The check is dereferenced without a test, so an outcome with status OverLimit must carry
      // one.
      Tools::appendFormat(line, ": object-space error %.6g of joint %s at frame %u exceeds max_error %.6g (shell %.6g)",
                          outcome.check->worstError, outcome.check->worstJoint.c_str(), outcome.check->worstFrame,
                          outcome.check->maxError, outcome.check->shell);
      break;
    case JobStatus::Failed:
    case JobStatus::Skipped:
      line += ": " + failureText(outcome);
      break;
  }
  return line;
}

std::string summaryText(const BuildPlan& plan, const BuildOutcome& outcome) {
  std::string text;
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    const JobStatus status = outcome.jobs[j].status;
    if (status == JobStatus::Failed || status == JobStatus::OverLimit || status == JobStatus::Skipped)
      text += jobLine(plan.jobs[j], outcome.jobs[j]) + "\n";
  }
  const BuildCounts counts = countOutcomes(outcome);
  Tools::appendFormat(text, "%zu outputs: %zu compiled, %zu up to date, %zu failed, %zu over their limit, %zu skipped",
                      plan.jobs.size(), counts.compiled, counts.upToDate, counts.failed, counts.overLimit,
                      counts.skipped);
  Tools::appendFormat(text, " (%.2f s, %u %s)\n", outcome.seconds, outcome.threads,
                      outcome.threads == 1 ? "thread" : "threads");
  // A stateProblem adds a warning but leaves the exit status alone, since buildExitCode looks at
  // the counts only.
  if (!outcome.stateProblem.empty()) text += "Warning: " + outcome.stateProblem + "\n";
  return text;
}

std::string reportJson(const BuildPlan& plan, const BuildOutcome& outcome) {
  // ordered_json keeps the keys in the order they are assigned; plain json would sort them.
  nlohmann::ordered_json report;
  const BuildCounts counts = countOutcomes(outcome);
  report["schema"] = 1;
  report["manifest"] = plan.manifestPath;
  report["output_dir"] = plan.outputDir;
  report["succeeded"] = buildExitCode(outcome) == 0;
  report["exit_code"] = buildExitCode(outcome);
  report["seconds"] = outcome.seconds;
  report["threads"] = outcome.threads;
  report["counts"] = {{"compiled", counts.compiled},
                      {"up_to_date", counts.upToDate},
                      {"failed", counts.failed},
                      {"over_limit", counts.overLimit},
                      {"skipped", counts.skipped}};
  report["outputs"] = nlohmann::ordered_json::array();
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    const BuildJob& job = plan.jobs[j];
    const JobOutcome& result = outcome.jobs[j];
    nlohmann::ordered_json entry;
    entry["name"] = job.name;
    entry["rig"] = job.rig;
    entry["mode"] = Pipeline::modeName(job.mode);
    entry["output"] = job.output;
    entry["status"] = statusName(result.status);
    entry["bytes"] = result.bytes;
    // A skeleton gets null for both sizes rather than leaving the keys out, so every entry has the
    // same shape.
    if (job.mode == Mode::Skeleton) {
      entry["raw_bytes"] = nullptr;
      entry["ratio"] = nullptr;
    } else {
      entry["raw_bytes"] = result.rawBytes;
      // Null when either size is 0; otherwise the full quotient, not the two decimals of
      // ratioText.
      entry["ratio"] =
          result.bytes && result.rawBytes
              ? nlohmann::ordered_json(static_cast<double>(result.rawBytes) / static_cast<double>(result.bytes))
              : nlohmann::ordered_json();
    }
    entry["seconds"] = result.seconds;
    if (result.check) {
      const CheckResult& check = *result.check;
      entry["check"] = {{"max_error", check.maxError},     {"shell", check.shell},
                        {"worst_error", check.worstError}, {"worst_joint", check.worstJoint},
                        {"worst_frame", check.worstFrame}, {"worst_time", check.worstTime},
                        {"passed", check.passed}};
    } else {
      entry["check"] = nullptr;
    }
    // A job over its limit has a null error: its details are in "check".
    if (result.status == JobStatus::Failed || result.status == JobStatus::Skipped) {
      // An empty identifier becomes null, while explanation and reason stay strings even when
      // empty. The reason is written whole here, where failureText keeps its first line.
      entry["error"] = {{"identifier", result.identifier.empty() ? nlohmann::ordered_json()
                                                                 : nlohmann::ordered_json(result.identifier)},
                        {"explanation", result.explanation},
                        {"reason", result.reason}};
    } else {
      entry["error"] = nullptr;
    }
    entry["warnings"] = result.warnings;
    entry["settings"] = Pipeline::settingsJson(job.settings, job.mode, job.animation, job.baseAnimation);
    report["outputs"].push_back(std::move(entry));
  }
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw and the whole
  // report would be lost.
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace Zent::Batch
