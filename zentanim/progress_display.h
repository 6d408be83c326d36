#pragma once
// What zentanim build shows while it runs: on a terminal one progress line,
// redrawn in place, with failures printed above it; elsewhere one plain line
// per job that did something.
#include <chrono>
#include <string>

#include "libzentanimtool/batch/run_build.h"

namespace Zent::Cli {

class ProgressDisplay : public Batch::BuildObserver {
 public:
  enum class Style { Bar, Lines, Quiet };
  ProgressDisplay(const Batch::BuildPlan& plan, Style style);

  void jobStarted(size_t job) override;
  void jobFinished(size_t job, const Batch::JobOutcome& outcome) override;
  void tick() override;
  // Clears the progress line before the summary.
  void finish();

 private:
  void drawBar();
  void clearBar();

  const Batch::BuildPlan& plan_;
  Style style_;
  size_t done_ = 0;
  std::string current_;
  bool barShown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace Zent::Cli
