#include "zentanim/progress_display.h"

#include <algorithm>

#include "libzentanimtool/batch/build_report.h"
#include "libzentanimtool/core/messages.h"
#include "zentanim/console.h"

namespace Zent::Cli {

ProgressDisplay::ProgressDisplay(const Batch::BuildPlan& plan, Style style)
    : plan_(plan), style_(style), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void ProgressDisplay::jobStarted(size_t job) { current_ = plan_.jobs[job].name; }

void ProgressDisplay::jobFinished(size_t job, const Batch::JobOutcome& outcome) {
  ++done_;
  const bool problem = outcome.status == Batch::JobStatus::Failed || outcome.status == Batch::JobStatus::OverLimit ||
                       outcome.status == Batch::JobStatus::Skipped;
  if (style_ == Style::Quiet) return;
  if (style_ == Style::Lines) {
    if (outcome.status == Batch::JobStatus::UpToDate) return;
    std::string line;
    Tools::appendFormat(line, "[%zu/%zu] ", done_, plan_.jobs.size());
    printOut(line + Batch::jobLine(plan_.jobs[job], outcome) + "\n");
    return;
  }
  if (problem) {
    clearBar();
    printOut(Batch::jobLine(plan_.jobs[job], outcome) + "\n");
  }
  // Redrawn at most 20 times a second: a thousand quick jobs do not flood
  // the terminal.
  if (problem || done_ == plan_.jobs.size() ||
      std::chrono::steady_clock::now() - lastDraw_ > std::chrono::milliseconds(50))
    drawBar();
}

void ProgressDisplay::tick() {
  if (style_ == Style::Bar && std::chrono::steady_clock::now() - lastDraw_ > std::chrono::milliseconds(250)) drawBar();
}

void ProgressDisplay::drawBar() {
  lastDraw_ = std::chrono::steady_clock::now();
  const unsigned columns = terminalColumns();
  const size_t total = std::max<size_t>(plan_.jobs.size(), 1);
  const double seconds = std::chrono::duration<double>(lastDraw_ - start_).count();
  std::string counts;
  Tools::appendFormat(counts, " %zu/%zu %.1f s ", done_, plan_.jobs.size(), seconds);
  const size_t width = columns > 60 ? 30 : 10;
  const size_t filled = width * done_ / total;
  std::string line = "[";
  line.append(filled, '#');
  line.append(width - filled, '.');
  line += ']';
  line += counts;
  if (done_ < plan_.jobs.size()) line += current_;
  if (line.size() > columns - 1) line.resize(columns - 1);
  // Back to the start of the line, the new text, the rest of the old one cleared.
  printOut("\r" + line + "\x1b[K");
  barShown_ = true;
}

void ProgressDisplay::clearBar() {
  if (!barShown_) return;
  printOut("\r\x1b[K");
  barShown_ = false;
}

void ProgressDisplay::finish() { clearBar(); }

}  // namespace Zent::Cli
