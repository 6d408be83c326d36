/*
 * Carries out a build plan on a pool of threads: a Runner sends the skeleton jobs through the pool
 * and waits for them before the first clip job starts, since clips bind to the skeletons. Worker
 * threads take job numbers from a shared counter, compare the recorded state with the files on
 * disk, and compile, measure and write what is out of date. They report through a queue of events
 * that the calling thread drains; only that thread calls the observer, changes the build state and
 * fills the outcomes. The state is saved during long phases and again at the end. The remaining
 * functions count the usable cores and compose the tool's identity, which enters each job's
 * description through the build options.
 */
#include "libzentanimtool/batch/run_build.h"

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "libzentanimtool/batch/build_state.h"
#include "libzentanimtool/batch/content_hash.h"
#include "libzentanimtool/check/measure_compiled.h"
#include "libzentanimtool/core/errors.h"
#include "libzentanimtool/core/file_io.h"
#include "libzentanimtool/core/messages.h"
#include "libzentanimtool/core/output_file.h"
#include "libzentanimtool/import/load_scene.h"
#include "libzentanimtool/pipeline/clip_size.h"
#include "zentanim/version.h"

namespace Zent::Batch {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Gives the memory freed on this thread back to the system. The jobs run on
// threads of their own, whose allocations never reuse what the manifest, the
// plan and the state freed on the calling thread: without this, that memory
// would stay in the build's peak beside every job's.
void releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The clock is steady, so a change of the system time during a build does not distort a duration.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Empty lines are dropped and a last line without a newline is kept: "a\n\nb" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    // After a last line without a newline, start becomes the size plus one, which ends the loop.
    start = end + 1;
  }
  return lines;
}

// Everything a job's output depends on besides its input files.
std::string describe(const BuildJob& job, const std::string& tool) {
  // Objects of this json type keep their keys sorted, so equal content dumps to equal text and the
  // hash does not depend on the order of the assignments below.
  json description;
  description["tool"] = tool;
  // Input files count by their content, not by their names: their paths
  // change with the working folder.
  CompileSettings settings = job.settings;
  // The placeholder keeps a job with a user channel file apart from one without; the file's
  // content is compared through the stamps of inputsOf.
  if (!settings.userChannelFile.empty()) settings.userChannelFile = "(given)";
  description["settings"] = Pipeline::settingsJson(settings, job.mode, job.animation, job.baseAnimation);
  // A new limit changes the description, so the clip is compiled and measured again even when its
  // source is the same.
  if (job.limit) description["limit"] = {{"max_error", job.limit->maxError}, {"shell", job.limit->shell}};
  // Asking for statistics changes the description, so an output made without a report is compiled
  // again to get one.
  description["stats"] = !job.statsOutput.empty();
  return hashText(hashBytes(description.dump().data(), description.dump().size()));
}

// Stored in the state entry, so that an up-to-date job can report its sizes, check and warnings
// without compiling. The keys must match those restoreResult reads. Status and time are left out,
// because they belong to one run.
std::string resultJson(const JobOutcome& outcome) {
  json result = {{"bytes", outcome.bytes}, {"raw_bytes", outcome.rawBytes}};
  if (outcome.check) {
    const CheckResult& check = *outcome.check;
    result["check"] = {{"max_error", check.maxError},     {"shell", check.shell},
                       {"worst_error", check.worstError}, {"worst_joint", check.worstJoint},
                       {"worst_frame", check.worstFrame}, {"worst_time", check.worstTime},
                       {"passed", check.passed}};
  }
  result["warnings"] = outcome.warnings;
  // By default, dump throws on text that is not valid UTF-8, such as a joint name in another
  // encoding. Replacing the bad bytes keeps a finished compile from failing over its own report.
  return result.dump(-1, ' ', false, json::error_handler_t::replace);
}

void restoreResult(const std::string& text, JobOutcome& outcome) {
  // With exceptions turned off, broken text parses to a discarded value, which is not an object,
  // so the outcome keeps its defaults.
  const json result = json::parse(text, nullptr, false);
  if (!result.is_object()) return;
  outcome.bytes = result.value("bytes", uint64_t{0});
  outcome.rawBytes = result.value("raw_bytes", uint64_t{0});
  if (result.contains("check")) {
    const json& value = result.at("check");
    CheckResult check;
    check.maxError = value.value("max_error", 0.0);
    check.shell = value.value("shell", 1.0);
    check.worstError = value.value("worst_error", 0.0);
    check.worstJoint = value.value("worst_joint", std::string());
    check.worstFrame = value.value("worst_frame", 0u);
    check.worstTime = value.value("worst_time", 0.0);
    // Entries are only made for clips that passed their check, since compile returns before
    // writing when the limit is exceeded; a missing value therefore counts as passed.
    check.passed = value.value("passed", true);
    outcome.check = check;
  }
  if (result.contains("warnings")) outcome.warnings = result.at("warnings").get<std::vector<std::string>>();
}

// One message from a worker to the calling thread. A Started event carries only the job's index.
struct Event {
  enum class Kind { Started, Finished } kind;
  size_t job = 0;
  JobOutcome outcome;
  // Set only when the state has to change: after a compile worth recording, or when an up-to-date
  // job had touched inputs.
  std::optional<StateEntry> entry;
};

// State of a single build. The plan, options and observer are held by reference and must outlive
// it, and run moves the outcomes out, so it can be called once. Three mutexes split the shared
// data: one for the event queue, one for the build state, one for the skeleton bytes.
class Runner {
 public:
  Runner(const BuildPlan& plan, const BuildOptions& options, BuildObserver& observer)
      : plan_(plan),
        options_(options),
        observer_(observer),
        outcomes_(plan.jobs.size()),
        skeletonBytes_(plan.jobs.size()),
        skeletonFailed_(plan.jobs.size(), 0) {
    state_ = BuildState::load(plan.statePath, stateProblem_);
    // An unusable state file does not stop the build: the reason travels to the caller in the
    // outcome, and the jobs run without records.
    if (!stateProblem_.empty())
      stateProblem_ =
          "the state file " + plan.statePath + " is not used (" + stateProblem_ + "): every output is compiled again";
  }

  BuildOutcome run() {
    const Clock::time_point start = Clock::now();
    threads_ = options_.jobs ? options_.jobs : availableCores();
    // Both lists hold indices into the plan, so the outcomes stay in plan order whatever order the
    // jobs run in.
    std::vector<size_t> skeletons, clips;
    for (size_t j = 0; j < plan_.jobs.size(); ++j)
      (plan_.jobs[j].mode == Mode::Skeleton ? skeletons : clips).push_back(j);
    releaseFreeMemory();
    // Returns only after its workers are joined. That lets the clip jobs read skeletonFailed_
    // without a lock and find the skeleton outputs in place.
    runPhase(skeletons);
    // The longest documents first, so that the last jobs to start are short
    // and the threads finish together.
    std::vector<uint64_t> sizes(plan_.jobs.size(), 0);
    for (size_t j : clips) {
      const std::optional<FileStamp> stamp = statFile(plan_.jobs[j].document);
      // A document that cannot be examined counts as size 0 and goes last; the problem surfaces in
      // its own job.
      sizes[j] = stamp ? stamp->size : 0;
    }
    // Stable, so documents of equal size keep the plan's order: jobs 3, 5 and 7 with sizes 10, 40
    // and 40 run as 5, 7, 3.
    std::stable_sort(clips.begin(), clips.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    runPhase(clips);
    // Records the jobs finished since the last periodic save; it does nothing when no entry
    // changed.
    saveState();

    BuildOutcome outcome;
    outcome.jobs = std::move(outcomes_);
    outcome.seconds = secondsSince(start);
    // The number of threads allowed, not started: a phase with fewer jobs starts fewer.
    outcome.threads = threads_;
    outcome.stateProblem = stateProblem_;
    return outcome;
  }

 private:
  // Runs the jobs on the pool; events are handed to the observer here, on
  // the calling thread, as they come.
  void runPhase(const std::vector<size_t>& order) {
    if (order.empty()) return;
    // Each fetch_add hands out a different position, so no job runs twice. The workers refer to
    // this local variable, which is why they are joined before the function returns.
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t n; (n = next.fetch_add(1)) < order.size();) {
        post({Event::Kind::Started, order[n], {}, std::nullopt});
        Event finished{Event::Kind::Finished, order[n], {}, std::nullopt};
        // The loop below waits for one Finished event per job. Since execute turns exceptions into
        // a Failed outcome, that event also follows a job that threw.
        finished.outcome = execute(order[n], finished.entry);
        post(std::move(finished));
      }
    };
    // No more threads than jobs, and at least one: 8 threads allowed and 3 jobs give 3.
    const unsigned count = std::max(1u, std::min<unsigned>(threads_, static_cast<unsigned>(order.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; ++t) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: the ones there do the work
      }
    }
    // Without a single thread, the jobs run here, one after the other.
    if (workers.empty()) work();
    size_t finished = 0;
    Clock::time_point lastSave = Clock::now();
    while (finished < order.size()) {
      std::deque<Event> events;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The timeout lets tick run even when no job reports. The predicate covers events posted
        // before the wait began and wakeups without a cause.
        ready_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !events_.empty(); });
        // Taking the whole queue in one swap keeps the lock short: workers can go on posting while
        // the observer runs.
        events.swap(events_);
      }
      for (Event& event : events) {
        if (event.kind == Event::Kind::Started) {
          observer_.jobStarted(event.job);
          continue;
        }
        ++finished;
        if (event.entry) {
          // Workers look up and copy entries in compile at the same time, so the change needs the
          // lock.
          const std::lock_guard<std::mutex> lock(stateMutex_);
          state_.set(absolutePath(plan_.jobs[event.job].output), std::move(*event.entry));
          stateChanged_ = true;
        }
        outcomes_[event.job] = std::move(event.outcome);
        observer_.jobFinished(event.job, outcomes_[event.job]);
      }
      observer_.tick();
      // What is done is recorded as the build goes, so that an interrupted
      // build does not do it again.
      if (stateChanged_ && Clock::now() - lastSave > std::chrono::seconds(2)) {
        saveState();
        lastSave = Clock::now();
      }
    }
    for (std::thread& worker : workers) worker.join();
  }

  void post(Event event) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(event));
    }
    // Notified after the lock is released, so that the woken thread does not have to wait for it
    // at once.
    ready_.notify_one();
  }

  void saveState() {
    // Read without the lock, because only the calling thread touches this flag.
    if (!stateChanged_) return;
    std::string reason;
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (!state_.save(plan_.statePath, reason))
      stateProblem_ = "the state file " + plan_.statePath + " cannot be written: " + reason;
    stateChanged_ = false;
    releaseFreeMemory();
  }

  // The files the job reads, the bind skeleton included (absolute paths).
  std::vector<std::string> inputsOf(const BuildJob& job) const {
    std::vector<std::string> inputs{absolutePath(job.document)};
    if (!job.baseDocument.empty()) inputs.push_back(absolutePath(job.baseDocument));
    if (!job.settings.userChannelFile.empty()) inputs.push_back(absolutePath(job.settings.userChannelFile));
    // A clip depends on the skeleton's output file, not its source: a skeleton compiled again to
    // the same bytes leaves its clips up to date.
    if (job.mode != Mode::Skeleton) inputs.push_back(absolutePath(plan_.jobs[job.skeletonJob].output));
    return inputs;
  }

  // Whether the entry still describes the output. An input that was only
  // touched (a new time, the same content) keeps the output up to date; its
  // new time goes to `refreshed`, so that it is not read again next time.
  bool upToDate(const BuildJob& job, const StateEntry& entry, const std::string& description,
                std::optional<StateEntry>& refreshed) {
    if (entry.description != description) return false;
    // Checked one way only: each input the job has now must be recorded, while the entry may list
    // more, such as the buffers that compile adds for glTF documents.
    for (const std::string& input : inputsOf(job)) {
      bool listed = false;
      for (const FileStamp& stamp : entry.inputs) listed = listed || stamp.path == input;
      if (!listed) return false;
    }
    std::vector<FileStamp> inputs;
    bool touched = false;
    for (const FileStamp& recorded : entry.inputs) {
      // As it was recorded, the file is not read; otherwise its content decides.
      std::optional<FileStamp> current = statFile(recorded.path);
      if (!current) return false;
      if (current->size == recorded.size && current->modified == recorded.modified) {
        current->hash = recorded.hash;
      } else {
        std::string reason;
        current = hashes_.stamp(recorded.path, reason);
        if (!current || current->hash != recorded.hash) return false;
      }
      // A file saved again unchanged arrives here with the same hash but a new time, which sets
      // the flag.
      touched = touched || current->size != recorded.size || current->modified != recorded.modified;
      inputs.push_back(*current);
    }
    // Outputs are compared by size and time alone, without reading them; one that was deleted or
    // edited is made again.
    for (const FileStamp& written : entry.outputs) {
      const std::optional<FileStamp> current = statFile(written.path);
      if (!current || current->size != written.size || current->modified != written.modified) return false;
    }
    if (touched) {
      // The copy keeps the description, outputs and result; only the input stamps are replaced.
      refreshed = entry;
      refreshed->inputs = std::move(inputs);
    }
    return true;
  }

  // Runs compile and turns whatever it throws into the job's outcome, so that one failure does not
  // end the worker. A throw leaves outcome at its defaults, and the handlers fill it in. The
  // message capture sits outside the try block, because the handlers read the captured text.
  JobOutcome execute(size_t index, std::optional<StateEntry>& entry) {
    const Clock::time_point start = Clock::now();
    JobOutcome outcome;
    Tools::MessageCapture messages;
    try {
      outcome = compile(index, entry);
    } catch (const std::bad_alloc&) {
      outcome.status = JobStatus::Failed;
      outcome.identifier = "std::bad_alloc";
      outcome.reason = "out of memory";
    } catch (const std::exception& error) {
      outcome.status = JobStatus::Failed;
      outcome.identifier = error.what();
      outcome.explanation = messages.errors;
      outcome.reason = messages.reason;
    } catch (...) {
      outcome.status = JobStatus::Failed;
      outcome.identifier = "unknown error";
    }
    if (outcome.status == JobStatus::Failed || outcome.status == JobStatus::Skipped) {
      // A job without a result leaves its old record alone, even if the entry was filled before
      // the failure.
      entry.reset();
      if (plan_.jobs[index].mode == Mode::Skeleton) skeletonFailed_[index] = 1;
    }
    outcome.seconds = secondsSince(start);
    return outcome;
  }

  JobOutcome compile(size_t index, std::optional<StateEntry>& entry) {
    const BuildJob& job = plan_.jobs[index];
    JobOutcome outcome;
    // Tested before the state is looked at: a clip whose record still matches is skipped too when
    // its skeleton failed.
    if (job.mode != Mode::Skeleton && skeletonFailed_[job.skeletonJob]) {
      outcome.status = JobStatus::Skipped;
      outcome.reason = "the skeleton of the rig " + job.rig + " failed";
      return outcome;
    }
    const std::string description = describe(job, options_.toolIdentity);
    // A copy: the thread that runs the build records finished jobs meanwhile.
    std::optional<StateEntry> recorded;
    {
      const std::lock_guard<std::mutex> lock(stateMutex_);
      if (const StateEntry* found = state_.find(absolutePath(job.output))) recorded = *found;
    }
    // On success, entry is filled only if an input was touched; the calling thread then stores the
    // new times.
    if (!options_.force && recorded && upToDate(job, *recorded, description, entry)) {
      outcome.status = JobStatus::UpToDate;
      restoreResult(recorded->result, outcome);
      return outcome;
    }

    // The inputs as they are now, before they are read.
    StateEntry made;
    made.description = description;
    // The files the documents read besides themselves (a glTF document's
    // buffers) are inputs too.
    std::vector<std::string> inputs = inputsOf(job);
    for (const std::string* source : {&job.document, &job.baseDocument}) {
      if (source->empty()) continue;
      const std::vector<std::string> files = Import::documentFiles(*source);
      // Starts at 1 because the first file is the document itself, which inputsOf already lists.
      for (size_t f = 1; f < files.size(); ++f) inputs.push_back(absolutePath(files[f]));
    }
    for (const std::string& input : inputs) {
      std::string reason;
      std::optional<FileStamp> stamp = hashes_.stamp(input, reason);
      if (!stamp) {
        Tools::reasonMessage("%s: %s\n", input.c_str(), reason.c_str());
        Tools::errorMessage("Failed to read the input %s\n", input.c_str());
        Tools::raiseError("build(20)");
      }
      made.inputs.push_back(*stamp);
    }

    CompileResult result = compileJob(job);
    // Set before the result is tested, so a failed compile keeps its warnings as well.
    outcome.warnings = linesOf(result.output + result.warnings);
    if (!result) {
      outcome.status = JobStatus::Failed;
      outcome.identifier = result.identifier;
      outcome.explanation = result.explanation;
      outcome.reason = result.reason;
      return outcome;
    }
    outcome.bytes = result.bytes.size();
    if (job.mode == Mode::Skeleton) {
      // Kept in memory so that the rig's clips need not read the file back. For a skeleton that
      // was up to date the slot stays empty, and bindSkeleton loads the output on first use.
      skeletonBytes_[index] = result.bytes;
    } else {
      const std::vector<uint8_t>& skeleton = bindSkeleton(job);
      outcome.rawBytes = Pipeline::clipSize(result.bytes, skeleton).rawBytes;
      if (job.limit) {
        // Measured before anything is written: a clip over its limit returns with the destination
        // untouched and no entry.
        outcome.check = measure(job, skeleton, result.bytes);
        if (!outcome.check->passed) {
          outcome.status = JobStatus::OverLimit;
          return outcome;
        }
      }
    }
    write(job, result, made);
    outcome.status = JobStatus::Compiled;

    // An input that changed while it was read may have been read half old,
    // half new: the output is kept, but not recorded as up to date.
    for (const FileStamp& stamp : made.inputs) {
      // Compared with the stamps taken before the compile. Even with equal sizes, a different time
      // is enough to leave the output unrecorded.
      const std::optional<FileStamp> now = statFile(stamp.path);
      if (!now || now->size != stamp.size || now->modified != stamp.modified) outcome.recorded = false;
    }
    made.result = resultJson(outcome);
    if (outcome.recorded) entry = std::move(made);
    return outcome;
  }

  // The rig's skeleton as this build compiled it, or as its output holds it.
  const std::vector<uint8_t>& bindSkeleton(const BuildJob& job) {
    // Held during the read, so clips of one rig that start together load the file once. A filled
    // slot does not change during the clip phase, so the returned reference stays good after the
    // lock is released. A failed read leaves the slot empty, and the next clip tries again.
    const std::lock_guard<std::mutex> lock(skeletonMutex_);
    std::optional<std::vector<uint8_t>>& bytes = skeletonBytes_[job.skeletonJob];
    if (!bytes) {
      const std::string& path = plan_.jobs[job.skeletonJob].output;
      std::string reason;
      bytes = Tools::readWholeFileOrReason(path, reason);
      if (!bytes) {
        Tools::reasonMessage("%s\n", reason.c_str());
        Tools::errorMessage("Failed to load input skeleton file: %s\n", path.c_str());
        Tools::raiseError("build(21)");
      }
    }
    return *bytes;
  }

  CompileResult compileJob(const BuildJob& job) {
    // Each document's clip goes with its source: an empty one is then that
    // document's default, whatever the other document's is.
    const Source document = Source::file(job.document).withAnimation(job.animation);
    if (job.mode == Mode::Skeleton) return compileSkeleton(document, job.settings);
    // Declared outside the inner block, since the bind source is built from its data and the bytes
    // must last until the compile returns.
    std::vector<uint8_t> skeleton;
    {
      // A skeleton that cannot be loaded becomes a failed result with its own messages, so compile
      // handles it like a failure of the compile itself.
      Tools::MessageCapture messages;
      try {
        skeleton = bindSkeleton(job);
      } catch (const std::exception& error) {
        CompileResult failed;
        failed.identifier = error.what();
        failed.explanation = messages.errors;
        failed.reason = messages.reason;
        return failed;
      }
    }
    const Source bind = Source::memory(skeleton.data(), skeleton.size(), plan_.jobs[job.skeletonJob].output);
    switch (job.mode) {
      case Mode::Animation:
        return compileAnimation(document, bind, job.settings);
      case Mode::Additive:
        return compileAdditiveAnimation(Source::file(job.baseDocument).withAnimation(job.baseAnimation), document, bind,
                                        job.settings);
      case Mode::SelfAdditive:
        return compileSelfAdditiveAnimation(document, bind, job.settings);
      case Mode::Skeleton:
        break;
    }
    return {};
  }

  CheckResult measure(const BuildJob& job, const std::vector<uint8_t>& skeleton, const std::vector<uint8_t>& clip) {
    Check::CompiledFrom from;
    from.kind = job.mode == Mode::Additive       ? Check::ClipKind::Additive
                : job.mode == Mode::SelfAdditive ? Check::ClipKind::SelfAdditive
                                                 : Check::ClipKind::Absolute;
    from.sourcePath = job.document;
    from.basePath = job.baseDocument;
    from.animation = job.animation;
    from.baseAnimation = job.baseAnimation;
    from.excludedJoints = job.settings.excludedJoints;
    const Check::Accuracy accuracy = Check::measureCompiledClip(skeleton, clip, from, job.limit->shell);
    CheckResult check;
    check.maxError = job.limit->maxError;
    check.shell = job.limit->shell;
    check.worstError = accuracy.maxObject.max;
    check.worstFrame = accuracy.maxObject.frame;
    check.worstTime = accuracy.maxObject.time;
    // With an index past the joints, the name stays empty.
    if (accuracy.worstJoint < accuracy.jointErrors.size())
      check.worstJoint = accuracy.jointErrors[accuracy.worstJoint].name;
    // An error equal to the limit passes, and a NaN fails, since it compares false.
    check.passed = accuracy.maxObject.max <= job.limit->maxError;
    return check;
  }

  // The binary and its statistics, put in place together.
  void write(const BuildJob& job, const CompileResult& result, StateEntry& made) {
    for (const std::string& path : {job.output, job.statsOutput}) {
      if (path.empty()) continue;
      std::error_code error;
      const fs::path folder = fs::path(path).parent_path();
      // The error code is not examined here: if the folder is missing, opening the file below
      // raises.
      if (!folder.empty()) fs::create_directories(folder, error);
    }
    Tools::OutputFile output, report;
    output.openOrRaise(job.output);
    output.write(result.bytes);
    // The report is written in full before either file is committed, so a failure here does not
    // leave a new binary beside an old report.
    if (!job.statsOutput.empty()) {
      report.openOrRaise(job.statsOutput);
      report.write(result.statsReport);
    }
    Tools::commitTogether({&output, &report});
    // Taken after the commit, so that size and time are those of the file in place. The hash comes
    // from the bytes in memory, which saves reading the file back.
    if (std::optional<FileStamp> stamp = statFile(absolutePath(job.output))) {
      stamp->hash = hashBytes(result.bytes.data(), result.bytes.size());
      hashes_.remember(*stamp);  // the rig's clips read it next
      made.outputs.push_back(*stamp);
    }
    if (!job.statsOutput.empty()) {
      // This stamp gets no content hash; upToDate compares outputs by size and time only.
      if (std::optional<FileStamp> stamp = statFile(absolutePath(job.statsOutput))) made.outputs.push_back(*stamp);
    }
  }

  const BuildPlan& plan_;
  const BuildOptions& options_;
  BuildObserver& observer_;
  unsigned threads_ = 1;
  std::mutex stateMutex_;
  BuildState state_;
  bool stateChanged_ = false;
  std::string stateProblem_;
  FileHashes hashes_;
  std::vector<JobOutcome> outcomes_;
  std::mutex skeletonMutex_;
  std::vector<std::optional<std::vector<uint8_t>>> skeletonBytes_;
  std::vector<uint8_t>
      skeletonFailed_;  // written in the skeleton phase, read in the clip phase (one byte per job: no shared words)
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
};

}  // namespace

const char* statusName(JobStatus status) {
  switch (status) {
    case JobStatus::Compiled:
      return "compiled";
    case JobStatus::UpToDate:
      return "up_to_date";
    case JobStatus::Failed:
      return "failed";
    case JobStatus::OverLimit:
      return "over_limit";
    case JobStatus::Skipped:
      return "skipped";
  }
  return "?";
}

BuildOutcome runBuild(const BuildPlan& plan, const BuildOptions& options, BuildObserver& observer) {
  return Runner(plan, options, observer).run();
}

unsigned availableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the cores this process is allowed: pinned to 4 of 16, it gives 4. If
  // the call fails, the general count below is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the count is unknown.
  return cores ? cores : 1;
}

#if defined(__linux__)
namespace {

// The GNU build id the linker wrote into the running program: a hash of the
// linked file, read from the program's own notes in memory.
int findBuildId(dl_phdr_info* info, size_t, void* data) {
  std::string& id = *static_cast<std::string*>(data);
  for (int h = 0; h < info->dlpi_phnum; ++h) {
    const ElfW(Phdr)& header = info->dlpi_phdr[h];
    if (header.p_type != PT_NOTE) continue;
    // Segment addresses are relative to where the program was loaded, so the load address is
    // added.
    const unsigned char* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
    const unsigned char* end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const unsigned char* name = note + sizeof(ElfW(Nhdr));
      // Name and description are each padded to a multiple of 4 bytes: a size of 5 takes (5 + 3) &
      // ~3 = 8.
      const unsigned char* description = name + ((entry->n_namesz + 3) & ~3u);
      if (description + entry->n_descsz > end) break;
      // The size of 4 includes the terminating null of "GNU", which memcmp compares too.
      if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        for (size_t b = 0; b < entry->n_descsz; ++b) {
          // Two digits and the terminating null; a 20-byte id becomes 40 characters.
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02x", description[b]);
          id += hex;
        }
        return 1;
      }
      note = description + ((entry->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // the program itself comes first: its notes or none
}

}  // namespace
#endif

std::string toolIdentity() {
  std::string identity = std::string("zentanim ") + ZENTANIM_VERSION_STRING;
#if defined(__linux__)
  std::string buildId;
  dl_iterate_phdr(findBuildId, &buildId);
  // Without a build id, the identity is the version alone.
  if (!buildId.empty()) identity += " build " + buildId;
#endif
  return identity;
}

}  // namespace Zent::Batch
