#include "libzentanimtool/core/temporary_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <atomic>
#include <mutex>

#include <signal.h>
#include <unistd.h>

namespace Zent::Tools {
namespace {

// A slot is free, being filled or changed by the program, or live: only live
// slots are read by the handler, and a path is complete before its slot
// becomes live.
enum SlotState : int { FREE = 0, BUSY = 1, LIVE = 2 };

struct Slot {
  std::atomic<int> state{FREE};
  char path[PATH_MAX] = {};
};

// A run of the compiler has at most a binary, its report and a hash log open
// at a time; a build has two for each of its jobs and its state file. The
// table's pages are touched only as its slots are used.
constexpr int SLOT_COUNT = 1024;
Slot slots[SLOT_COUNT];

// Threads that write outputs at once take turns at the table, so that none
// reads a path while another writes it. The handler takes no lock: it reads
// only live slots, whose paths nobody writes.
std::mutex tableMutex;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

// Faults: the instruction that caused one raises it again when it runs again.
constexpr int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Signals that end the process (most with a core) and come from the code
// itself or from outside.
constexpr int OTHER_FATAL[] = {SIGABRT, SIGTRAP, SIGSYS};
constexpr int ASYNCHRONOUS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
                                SIGPWR,
#endif
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
};

// What each signal did before the handler was installed.
struct sigaction previousActions[NSIG];

bool isFault(int signal) {
  for (int fault : FAULTS)
    if (signal == fault) return true;
  return false;
}

extern "C" void removeTemporariesAndDie(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  for (Slot& slot : slots)
    if (slot.state.load() == LIVE) unlink(slot.path);
  // Back to what the signal did before: the default action, or the handler
  // of a sanitizer that reports the crash.
  sigaction(signal, &previousActions[signal], nullptr);
  errno = savedErrno;
  // A fault of the code comes again when this handler returns and the
  // instruction runs once more; any other signal is raised again and
  // delivered on return.
  if (!isFault(signal) || info == nullptr || info->si_code <= 0) raise(signal);
}

// The handler of a crash by stack overflow needs a stack of its own.
void provideSignalStack() {
  stack_t current {};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  static char memory[64 * 1024];
  stack_t own {};
  own.ss_sp = memory;
  own.ss_size = sizeof memory;
  sigaltstack(&own, nullptr);
}

std::vector<int> handledSignals() {
  std::vector<int> signals(std::begin(FAULTS), std::end(FAULTS));
  signals.insert(signals.end(), std::begin(OTHER_FATAL), std::end(OTHER_FATAL));
  const std::vector<int> asynchronous = asynchronousSignals();
  signals.insert(signals.end(), asynchronous.begin(), asynchronous.end());
  return signals;
}

}  // namespace

bool registerTemporaryFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  const std::lock_guard<std::mutex> lock(tableMutex);
  for (Slot& slot : slots) {
    int expected = FREE;
    if (!slot.state.compare_exchange_strong(expected, BUSY)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(LIVE);
    return true;
  }
  return false;
}

void unregisterTemporaryFile(const std::string& path) {
  const std::lock_guard<std::mutex> lock(tableMutex);
  for (Slot& slot : slots) {
    int expected = LIVE;
    if (slot.state.load() != LIVE || std::strcmp(slot.path, path.c_str()) != 0 ||
        !slot.state.compare_exchange_strong(expected, BUSY))
      continue;
    slot.path[0] = '\0';
    slot.state.store(FREE);
    return;
  }
}

std::vector<int> asynchronousSignals() {
  std::vector<int> signals(std::begin(ASYNCHRONOUS), std::end(ASYNCHRONOUS));
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

void removeTemporaryFilesOnSignals() {
  // A write into a closed pipe or past the file size limit fails instead of
  // ending the process; the program reports it and the temporaries go with
  // the failed run.
  for (int signal : {SIGPIPE, SIGXFSZ}) std::signal(signal, SIG_IGN);

  provideSignalStack();
  const std::vector<int> signals = handledSignals();
  struct sigaction action {};
  action.sa_sigaction = removeTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  // One signal at a time: a second one waits until the first has ended the
  // process.
  for (int signal : signals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int signal : signals) {
    struct sigaction previous {};
    if (signal >= NSIG || sigaction(signal, nullptr, &previous) != 0) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    previousActions[signal] = previous;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace Zent::Tools
