// Temporary output files on Windows, removed when the console stops the run:
// Ctrl+C, Ctrl+Break, the console window closing, log-off or shut-down.
// Windows calls the handler on a thread of its own while the program goes
// on, so the table is the same lock-free one as on POSIX; the handler then
// lets the next handler (the default one, which ends the process) run. The
// paths are kept in UTF-16, ready for DeleteFileW.
#include "libzentanimtool/core/temporary_files.h"

#include <windows.h>

#include <atomic>
#include <cwchar>

#include "libzentanimtool/core/windows_text.h"

namespace Zent::Tools {
namespace {

enum SlotState : int { FREE = 0, BUSY = 1, LIVE = 2 };

// Long enough for the \\?\ form of a path at the system's own limit.
constexpr size_t LONGEST_PATH = 32768;

struct Slot {
  std::atomic<int> state{FREE};
  wchar_t path[LONGEST_PATH] = {};
};

constexpr int SLOT_COUNT = 16;
Slot slots[SLOT_COUNT];

BOOL WINAPI removeTemporariesOnStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      for (Slot& slot : slots)
        if (slot.state.load() == LIVE) DeleteFileW(slot.path);
      break;
    default:
      break;
  }
  return FALSE;  // the default handler ends the process as before
}

}  // namespace

bool registerTemporaryFile(const std::string& path) {
  const std::wstring name = wideFromUtf8(path);
  if (name.size() >= LONGEST_PATH) return false;
  for (Slot& slot : slots) {
    int expected = FREE;
    if (!slot.state.compare_exchange_strong(expected, BUSY)) continue;
    std::wmemcpy(slot.path, name.c_str(), name.size() + 1);
    slot.state.store(LIVE);
    return true;
  }
  return false;
}

void unregisterTemporaryFile(const std::string& path) {
  const std::wstring name = wideFromUtf8(path);
  for (Slot& slot : slots) {
    int expected = LIVE;
    if (std::wcscmp(slot.path, name.c_str()) != 0 || !slot.state.compare_exchange_strong(expected, BUSY)) continue;
    slot.path[0] = L'\0';
    slot.state.store(FREE);
    return;
  }
}

void removeTemporaryFilesOnSignals() { SetConsoleCtrlHandler(removeTemporariesOnStop, TRUE); }

}  // namespace Zent::Tools
