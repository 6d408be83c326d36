#include "zentanimcompiler/heap_setup.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#if defined(__GLIBC__) && defined(__linux__)
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace Zent::Compiler {

// The block that fills the heap up to its first huge page. It is kept, and
// visible outside this file so that the allocation is not optimised away.
void* heapGap = nullptr;

#if defined(__GLIBC__) && defined(__linux__)
namespace {

// Whether the system refuses address space beyond what it can back
// (vm.overcommit_memory = 2).
bool strictOvercommit() {
  const int file = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char mode = '0';
  const bool read = ::read(file, &mode, 1) == 1;
  close(file);
  return read && mode == '2';
}

}  // namespace
#endif

// The compiler's big buffers (a document's bytes, its float arrays, curves,
// sampled keys) are written once from start to end, and every fresh 4 KiB
// page of them costs a page fault: about 10 microseconds on a virtual
// machine, a fifth of the compile of a real take and a sixth of a small one.
// So:
// - every block up to 256 MiB comes from the heap, where a freed block is
//   reused instead of unmapped and mapped anew;
// - the heap grows 64 MiB at a time and is never trimmed;
// - the heap is marked for transparent huge pages, which fault once per
//   2 MiB, and the blocks that follow start on such a page.
// Where huge pages are off, the process has a memory limit, the system
// commits address space strictly, or another C library is used, the heap
// works as usual. Addresses never reach an output, so results are unchanged.
void prepareHeap() {
#if defined(__GLIBC__) && defined(__linux__)
  // Under a memory limit, or where the system commits address space
  // strictly, the heap stays as it is: growing it 64 MiB at a time could fail
  // where smaller steps fit.
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  }
  if (strictOvercommit()) return;
  constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
  constexpr size_t GROWTH = size_t{24} << 20;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  // Grow the heap now, so that the part to mark exists. The C library writes
  // the header of the free rest just past the block, on a small page: the
  // 2 MiB range around it is left unmarked, since a range that already has
  // a small page can no longer take a huge one.
  void* block = std::malloc(GROWTH);
  if (block == nullptr) return;
  const uintptr_t blockStart = reinterpret_cast<uintptr_t>(block);
  const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
  // The block must lie in the heap's break area: the C library maps memory
  // elsewhere when the break cannot move.
  if (heapEnd == static_cast<uintptr_t>(-1) || blockStart > heapEnd || heapEnd - blockStart < GROWTH) {
    std::free(block);
    return;
  }
  const auto roundUp = [&](uintptr_t address) { return (address + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); };
  const auto roundDown = [&](uintptr_t address) { return address & ~(HUGE_PAGE - 1); };
  const auto mark = [](uintptr_t start, uintptr_t end) {
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  };
  const uintptr_t hugeStart = roundUp(blockStart);
  mark(hugeStart, roundDown(blockStart + GROWTH));
  mark(roundUp(blockStart + GROWTH + 64), roundDown(heapEnd));
  std::free(block);
  // Skip to the first huge page: a block that is never freed or touched
  // fills the gap (its header sits on the page already used). The block's
  // chunk, header included, then ends exactly at hugeStart.
  if (hugeStart - blockStart >= 64) heapGap = std::malloc(hugeStart - blockStart + 8);
#endif
}

}  // namespace Zent::Compiler
