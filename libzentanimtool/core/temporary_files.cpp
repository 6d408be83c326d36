#include "libzentanimtool/core/temporary_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <atomic>
#include <mutex>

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

extern "C" void removeTemporariesAndDie(int signal) {
  const int savedErrno = errno;
  for (Slot& slot : slots)
    if (slot.state.load() == LIVE) unlink(slot.path);
  errno = savedErrno;
  // The handler was installed with SA_RESETHAND: the default action is back,
  // and the signal raised here is delivered when the handler returns.
  raise(signal);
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

void removeTemporaryFilesOnSignals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace Zent::Tools
